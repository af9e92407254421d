/*
 * Decodes the binary header of a version 2 or version 3 seal from a Buffer, field by field: a
 * version byte, a C40 issuing agency code (version 3 only), a C40 certificate reference, a
 * manifest id, a timestamp and a payload length whose width the first byte chooses. Reads past the
 * end do not fail directly; each read is checked by comparing the buffer's error count with the
 * count taken at the start. Every step logs an info or error line, and the first error ends
 * decoding with the fields decoded so far left in place.
 */
#include "iso22376/header.h"

#include <algorithm>
#include <climits>

#include "iso22376/C40Decoder.h"
#include "iso22376/StatusCodes.h"

namespace Iso22376 {

namespace {

// C40 text of the next n bytes at the cursor, never reading past the data; the cursor stays.
std::string decodeC40At(Buffer& buf, int n) {
  // Clamps to the bytes that remain, so with 4 bytes left a request for 6 decodes 4.
  const int len = std::min(n, buf.remaining());
  if (len <= 0) return std::string();
  return C40_Decode(buf.data(buf.cursor()), len);
}

}  // namespace

// Restores every field to its default, so a failed decode never keeps values from an earlier
// header.
void Header::clear() {
  version = 0;
  manifestId = 0;
  headerLength = 0;
  payloadLength = 0;
  payloadOffset = 0;
  isIso22376 = false;
  timestamp.clear();
  issuingAgencyCode.clear();
  certificateAuthorityReference.clear();
  certificateIdentifier.clear();
}

int Header::decodeHeader(Buffer& buf, Log* log) {
  if (log == nullptr) return Status::InvalidParameter;
  clear();
  // Reads past the end do not fail on their own; they raise the buffer's error count, which is
  // compared with this value after each read.
  const int errorsBefore = buf.error_count();
  const int fail = Status::InvalidInputFormat;

  // The low nibble holds the version and the top two bits the payload length type: 0x43 gives
  // version 3 and length type 1.
  const unsigned char first = buf.read8();
  version = first & 0x0F;
  if (version != 2 && version != 3)
    return log->addErrorFormat(fail, "decode Z42-105/ISO 22376 header: vds version error (%d)",
                               static_cast<int>(version));
  const char* name = version == 3 ? "ISO 22376" : "105";
  log->addInfoFormat("decode %s header: vds version is %d", name, static_cast<int>(version));

  if (version == 3) {
    // Two bytes hold one C40 triplet of up to three characters.
    issuingAgencyCode = decodeC40At(buf, 2);
    buf.inc(2);
    log->addInfoFormat("decode ISO 22376 header: Issuing Agency Code is '%s'",
                       issuingAgencyCode.c_str());
  }

  // Six bytes of C40 decode to up to nine characters. The first four are the authority reference
  // and the next four at most the identifier; "FR00AB12" splits into "FR00" and "AB12".
  const std::string reference = decodeC40At(buf, 6);
  if (reference.empty())
    return log->addErrorFormat(fail, "decode %s header: error reading certificate reference.", name);
  log->addInfoFormat("decode %s header: certificate reference is '%s'", name, reference.c_str());
  if (reference.size() < 4)
    return log->addErrorFormat(fail, "decode %s header: error reading certificate reference.", name);
  certificateAuthorityReference = reference.substr(0, 4);
  certificateIdentifier = reference.substr(4, 4);
  buf.inc(6);

  // Three bytes, big-endian.
  manifestId = static_cast<int>(buf.read_be_24());
  if (buf.error_count() != errorsBefore)
    return log->addErrorFormat(fail, "decode %s header: error reading manifest id.", name);
  log->addInfoFormat("decode %s header: manifest Id is %04x", name, manifestId);

  // Seconds counted from the seal's reference date, which DateTime converts.
  const uint32_t seconds = buf.read_be_32();
  if (buf.error_count() != errorsBefore)
    return log->addErrorFormat(fail, "decode %s header: error reading timestamp.", name);
  timestamp.convertSecondsFromRef(seconds);
  std::string timestampText;
  log->addInfoFormat("decode %s header: timestamp is %u (%s)", name, seconds,
                     timestamp.toCString(timestampText));

  // Missing length bytes are not an error here: the payload decoding fails on its own.
  const int lengthType = (first >> 6) & 0x03;
  uint32_t length = 0;
  // Type 0 reads 2 bytes, type 1 reads 1 byte, type 2 reads 4 bytes, and type 3 is refused.
  switch (lengthType) {
    case 0:
      length = buf.read_be_16();
      break;
    case 1:
      length = buf.read8();
      break;
    case 2:
      length = buf.read_be_32();
      break;
    default:
      return log->addErrorFormat(
          fail, "decode %s header: error decoding payload length field type (%d).", name,
          lengthType);
  }
  // payloadLength is an int, so a 32-bit length above INT_MAX cannot be stored.
  if (length > static_cast<uint32_t>(INT_MAX))
    return log->addErrorFormat(fail, "decode %s header: payload length %u too large.", name,
                               length);
  payloadLength = static_cast<int>(length);

  // The cursor now sits on the first payload byte, so the header length and the payload offset are
  // the same position.
  headerLength = buf.cursor();
  payloadOffset = headerLength;
  isIso22376 = version == 3;
  return Status::Success;
}

}  // namespace Iso22376
