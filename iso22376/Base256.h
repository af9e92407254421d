// DataMatrix Base 256 segments: the codewords are unrandomised with the 255-state algorithm.
#pragma once

#include "iso22376/Buffer.h"

// position is the 0-based index of data[0] in the symbol's codeword stream. Returns the number of
// decoded bytes written to out (cursor 0), or 0 when the data is missing or shorter than its length.
int base256_decode(Buffer& out, const unsigned char* data, int len, int position);
