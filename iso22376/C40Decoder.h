// Text codecs of the seal codec: DataMatrix C40 and Base 256 segments, base32, base45, base64.
#pragma once

#include <string>

#include "iso22376/Base256.h"
#include "iso22376/Base32.h"
#include "iso22376/Base45.h"
#include "iso22376/Base64.h"
#include "iso22376/Buffer.h"

// Decodes a DataMatrix C40 segment into out (exactly the decoded characters, cursor 0, whatever
// the outcome). Returns the number of input bytes the segment took, or -1 at an invalid value.
int C40_Decode(Buffer& out, const unsigned char* data, int len);

// The characters decoded, also those decoded before an invalid value.
std::string C40_Decode(const unsigned char* data, int len);
