// Input decoding of a verification: picture, seal marker, wrapping, prefix and header dispatch.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Tavro.h"
#include "core/TavroLibrary.h"
#include "image/BarcodeReading.h"
#include "image/PictureReader.h"
#include "image/SealMarkers.h"
#include "image/reader/ReaderSandbox.h"
#include "iso22376/Base256.h"
#include "iso22376/Base32.h"
#include "iso22376/Base45.h"
#include "iso22376/Base64.h"
#include "iso22376/C40Decoder.h"

namespace korvTavroCpp {

namespace {

using Marker = korvImageCpp::SealMarker;

// Bytes of the input that the first debug item of a verification shows.
constexpr int loggedInputBytes = 24;

Marker findMarker(const std::vector<unsigned char>& data, size_t& position) {
  return korvImageCpp::findSealMarker(data.data(), data.size(), position);
}

// Length of the text from position up to the first control byte below 0x20.
int textLength(const std::vector<unsigned char>& data, size_t position) {
  size_t end = position;
  while (end < data.size() && data[end] >= 0x20) ++end;
  return static_cast<int>(end - position);
}

// The start of every verification: the previous state goes (addresses, switches and callbacks
// stay) and the log opens with the library version.
void startVerification(Tavro& seal) {
  seal.clear(false);
  LibVersion version{};
  TavroLibrary::getVersionEx(&version);
  seal.log->addInfoFormat("Tavro SDK version %d.%d.%d (Linux)", version.major, version.minor, version.build);
}

int refuseLargeInput(Log& log, long long size) {
  return log.addErrorFormat(InvalidParameter, "verifyFromBuffer: input of %lld bytes is larger than the %lld bytes accepted.",
                            size, Tavro::maxInputSize);
}

// The error item of a picture refused before decoding, saying what its header declares.
int refusePicture(Log& log, const korvImageCpp::PictureCheck& check) {
  using korvImageCpp::PictureFault;
  const korvImageCpp::PictureHeader& h = check.header;
  const auto n = [](int64_t value) { return static_cast<long long>(value); };
  // What the decoder would need or do, in MB, against the budget of decoder memory.
  const korvImageCpp::ReaderCeilings ceilings = korvImageCpp::readerCeilings();
  const auto overBudget = [&](const char* text, int64_t bytes, const char* what, int64_t budget) {
    const auto megabytes = [](int64_t value) { return static_cast<long long>((value + (1 << 20) - 1) >> 20); };
    return log.addErrorFormat(InvalidInputFormat, text, h.format, megabytes(bytes), what, megabytes(budget));
  };
  switch (check.fault) {
    case PictureFault::SizeUnknown:
      return log.addErrorFormat(InvalidInputFormat, "verifyFromBuffer: the size of this %s picture cannot be read",
                               h.format);
    case PictureFault::TooLarge:
      return log.addErrorFormat(InvalidInputFormat,
                               "verifyFromBuffer: picture of %lld x %lld pixels is too large to be read", n(h.width),
                               n(h.height));
    case PictureFault::BlockTooLarge:
      return log.addErrorFormat(InvalidInputFormat,
                               "verifyFromBuffer: %s picture stored in %s of %lld x %lld pixels, too large to be read",
                               h.format, h.tiled ? "tiles" : "strips", n(h.blockWidth), n(h.blockHeight));
    case PictureFault::TooManyBits:
      return log.addErrorFormat(InvalidInputFormat,
                               "verifyFromBuffer: %s picture of %lld bits per pixel, more than the %lld that are read",
                               h.format, n(h.bitsPerPixel), n(korvImageCpp::maxBitsPerPixel));
    case PictureFault::TooManyTiles:
      return log.addErrorFormat(InvalidInputFormat,
                               "verifyFromBuffer: %s picture declaring %lld tile components (%lld tiles, %lld "
                               "components each), more than the %lld that are read",
                               h.format, n(h.tiles * h.components), n(h.tiles), n(h.components),
                               n(korvImageCpp::maxTileComponents));
    case PictureFault::Unmeasured:
      return log.addErrorFormat(InvalidInputFormat,
                               "verifyFromBuffer: what decoding this %s picture would cost cannot be read", h.format);
    case PictureFault::TooMuchMemory:
      return overBudget("verifyFromBuffer: %s picture whose decoder would need %lld MB (most for its %s), more than "
                        "the %lld MB of decoder memory allowed",
                        h.decoderBytes, h.decoderUse, korvImageCpp::decoderMemoryBudget(ceilings));
    case PictureFault::TooMuchWork:
      if (h.scans > 0)
        return log.addErrorFormat(InvalidInputFormat,
                                 "verifyFromBuffer: %s picture of %lld scans over %lld blocks, more decoding work "
                                 "than the %lld block scans allowed",
                                 h.format, n(h.scans), n(h.blocks), n(korvImageCpp::jpegBlockScanBudget(ceilings)));
      return overBudget("verifyFromBuffer: %s picture whose decoder would work through %lld MB %s, more than the "
                        "%lld MB allowed",
                        h.decoderWork, h.decoderWorkUse, korvImageCpp::decoderWorkBudget(ceilings));
    case PictureFault::CutShort:
      return log.addErrorFormat(InvalidInputFormat,
                               "verifyFromBuffer: picture cut short: its chunk '%s' declares %llu bytes of data, "
                               "but only %llu bytes follow its type",
                               check.chunkType, static_cast<unsigned long long>(check.chunkLength),
                               static_cast<unsigned long long>(check.bytesAfterType));
    case PictureFault::None:
    case PictureFault::NotPicture:
      break;
  }
  return log.addError(InvalidInputFormat, "verifyFromBuffer: picture refused before decoding");
}

// What a file or a copy adds behind a seal text: line ends, blanks and NULs. No seal text
// ends in one (a base45 text never ends in its blank), so dropping them changes no outcome.
bool isTrailingFiller(unsigned char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\0'; }

// The raw signature a French 2D-Doc text without a Base 256 part ends in.
constexpr size_t rawSignatureSize = 64;

// Length of the seal from position, without the filler behind a text. Binary seals keep every
// byte. So does a 2D-Doc text that ends in its raw 64-byte signature, whose last byte may well be
// a filler byte: one without unit separator, or one whose first US lies in the last 64 bytes of
// the text without its filler (a byte of that signature, as the payload reader takes it). A US
// before them introduces a signature text, and the filler behind that text goes.
int sealLength(const std::vector<unsigned char>& data, size_t position, Marker marker) {
  const size_t end = data.size();
  if (marker == Marker::C40 || marker == Marker::Vds) return static_cast<int>(end - position);
  size_t trimmed = end;
  while (trimmed > position && isTrailingFiller(data[trimmed - 1])) --trimmed;
  if (marker == Marker::DocText) {
    const auto* found = static_cast<const unsigned char*>(std::memchr(data.data() + position, 0x1F, end - position));
    const size_t separator = found != nullptr ? static_cast<size_t>(found - data.data()) : end;
    const bool holdsSignature = trimmed - position > rawSignatureSize;
    if (found == nullptr || (holdsSignature && separator >= trimmed - rawSignatureSize)) {
      return static_cast<int>(end - position);
    }
  }
  return static_cast<int>(trimmed - position);
}

// The message of the log's last error item with code status (else of its last error item),
// without the blanks and arrows that set it off.
std::string endingError(const Log& log, int status) {
  const Iso22376::LogItem* ending = nullptr;
  for (auto item = log.items.rbegin(); item != log.items.rend(); ++item) {
    if (item->type != Iso22376::LogError) continue;
    if (ending == nullptr) ending = &*item;
    if (item->code == status) {
      ending = &*item;
      break;
    }
  }
  if (ending == nullptr) return std::string();
  const size_t start = ending->message.find_first_not_of(" \t>");
  return start == std::string::npos ? std::string() : ending->message.substr(start);
}

// The places of the barcodes in reading order: lines from the top down, each from the left. A line
// starts at the topmost barcode not yet placed and takes every other whose middle lies above that
// barcode's foot; ties go to the leftmost, then to zxing-cpp's order.
std::vector<size_t> readingOrder(const std::vector<korvImageCpp::Barcode>& barcodes) {
  std::vector<size_t> byTop(barcodes.size());
  for (size_t i = 0; i < byTop.size(); ++i) byTop[i] = i;
  const auto boxOf = [&](size_t i) -> const korvImageCpp::BarcodeBox& { return barcodes[i].box; };
  std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) {
    return boxOf(a).top != boxOf(b).top ? boxOf(a).top < boxOf(b).top : boxOf(a).left < boxOf(b).left;
  });
  std::vector<size_t> order;
  std::vector<bool> placed(barcodes.size(), false);
  for (size_t lead : byTop) {
    if (placed[lead]) continue;
    const int64_t foot = boxOf(lead).top + boxOf(lead).height;
    std::vector<size_t> line;
    for (size_t i : byTop) {
      if (!placed[i] && 2 * boxOf(i).top + boxOf(i).height < 2 * foot) line.push_back(i);
    }
    if (line.empty()) line.push_back(lead);  // an empty box: its middle is its foot
    std::stable_sort(line.begin(), line.end(), [&](size_t a, size_t b) { return boxOf(a).left < boxOf(b).left; });
    for (size_t i : line) {
      placed[i] = true;
      order.push_back(i);
    }
  }
  return order;
}

// The record of a verification that ran no check: what findings with nothing noted give.
void recordNoCheck(VerificationResult* result) {
  if (result != nullptr) *result = Findings().judge(VerdictContext()).record;
}

bool isAllFiller(const unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (!isTrailingFiller(data[i])) return false;
  }
  return true;
}

// What confines the picture readers, told once per process: an Info line naming what holds, and a
// Warning when Landlock, the mount or the user namespace is missing, saying what that leaves a
// reader taken over by its picture able to reach.
void tellReaderConfinement(Log& log) {
  namespace sandbox = korvImageCpp::readerSandbox;
  std::string held;
  if (!korvImageCpp::takeReaderConfinement(held)) return;
  log.addInfoFormat("Picture reader: confined by %s", held.c_str());
  const std::string missing = sandbox::missingConfinements(held);
  if (missing.empty()) return;
  log.addWarningFormat("Picture reader: no %s; what that leaves a reader taken over by its picture: %s",
                       missing.c_str(), sandbox::leftReachable(held).c_str());
}

}  // namespace

int Tavro::verifyFromString(const char* text, VerificationResult* result) {
  if (text == nullptr) {
    recordNoCheck(result);
    return InvalidParameter;
  }
  const size_t length = std::strlen(text);
  if (length > static_cast<size_t>(maxInputSize)) {
    startVerification(*this);
    recordNoCheck(result);
    return refuseLargeInput(*log, static_cast<long long>(length));
  }
  return verifyFromBuffer(reinterpret_cast<const unsigned char*>(text), static_cast<int>(length), result);
}

int Tavro::verifyFromBuffer(const unsigned char* data, int size, VerificationResult* result) {
  startVerification(*this);

  // A verification that ends before its checks leaves no stale values in the caller's record.
  auto fail = [&](int status) {
    recordNoCheck(result);
    return status;
  };
  // Empty input first: an empty container hands over no data pointer at all.
  if (size == 0) return fail(log->addError(InvalidParameter, "verifyFromBuffer: input is empty."));
  if (data == nullptr) return fail(log->addError(InvalidParameter, "verifyFromBuffer: 'data' parameter is null"));
  if (size > maxInputSize) return fail(refuseLargeInput(*log, size));
  if (isAllFiller(data, static_cast<size_t>(size))) {
    return fail(log->addError(InvalidParameter, "verifyFromBuffer: input is empty."));
  }
  if (size < 3) {
    return fail(log->addError(InvalidParameter, "verifyFromBuffer: 'dataSize' parameter is less than 3"));
  }
  // The debug item shows the input's size and only its start: encoding the whole of a long text
  // or a picture cost more than decoding a 2D-Doc seal.
  const int logged = size < loggedInputBytes ? size : loggedInputBytes;
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, "%s (%d bytes)", logged < size ? "..." : "", size);
  log->addDebudData("verifyFromBuffer: Start decoding : ", data, logged, suffix);
  clearFindings();

  int status = readPicture(data, size);
  if (status < 0) return fail(status);
  if (rawData.empty()) rawData.assign(data, data + size);

  size_t position = 0;
  const Marker marker = findMarker(rawData, position);
  if (marker == Marker::None) {
    return fail(log->addError(InvalidInputFormat, "verifyFromBuffer: unknown input format"));
  }
  status = unwrap(static_cast<int>(marker), position);
  if (status != Success) return fail(status);
  log->addInfoFormat("verifyFromBuffer: data size %d", sealData.size());

  if (position > 0) {
    prefix.assign(reinterpret_cast<const char*>(rawData.data()), position);
    const size_t hash = prefix.find('#');
    if (hash != std::string::npos) prefix.erase(0, hash + 1);
  }

  status = decodeHeader();
  if (status != Success) return fail(status);

  if (format == TavroFormat::VdsIso22376_2023 && !prefix.empty()) {
    const std::string& code = header.issuingAgencyCode;
    if (!code.empty() && prefix.compare(0, code.size(), code) != 0) {
      return fail(log->addErrorFormat(WrongPrefix, "verifyFromBuffer: wrong prefix, found '%s', needed '%s'",
                                      prefix.c_str(), code.c_str()));
    }
    log->addInfoFormat("Prefix '%s'", prefix.c_str());
  }

  status = is2dDoc() ? decodePayload2dDoc() : decodeZembra();
  if (status != Success && !findings.anyFound()) {
    // The verification ended before its checks: the error that ended it is the page's reason.
    note(Check::Verification, Judgement::CouldNotRun, endingError(*log, status));
  }
  if (result != nullptr) *result = verificationResult;
  return status;
}

int Tavro::readPicture(const unsigned char* data, int size) {
  const korvImageCpp::BarcodeReading reading = korvImageCpp::readFirstBarcode(data, size);
  tellReaderConfinement(*log);
  if (reading.refused()) return refusePicture(*log, reading.check);
  // No page is built for a picture whose reader stopped: the reason is the verification's error.
  if (reading.stop != korvImageCpp::ReaderStop::None) {
    return log->addErrorFormat(InvalidInputFormat, "verifyFromBuffer: the picture was not read: %s",
                               reading.stopReason.c_str());
  }
  if (!reading.isPicture) return 1;
  if (!reading.failure.empty()) {
    return log->addErrorFormat(InvalidInputFormat, "verifyFromBuffer: the barcode reader failed on the picture (%s)",
                               reading.failure.c_str());
  }
  if (!reading.found) return log->addError(InvalidInputFormat, "verifyFromBuffer: not barcode found in picture");
  if (reading.searchCutShort) {
    log->addWarning("verifyFromBuffer: the search for further seals was cut short; the picture may hold seals not "
                    "named here");
  }
  // A page may hold labels, other codes and more than one seal: every barcode whose bytes decode
  // as far as a seal header is a seal, and the one verified is the first of them in reading order,
  // whatever order zxing-cpp gave them in. Without one, the first barcode is taken, whose error
  // the verification gives.
  const std::vector<korvImageCpp::Barcode>& barcodes = reading.barcodes;
  const std::vector<size_t> order = readingOrder(barcodes);
  std::vector<size_t> seals;  // places in reading order
  for (size_t place = 0; barcodes.size() > 1 && place < order.size(); ++place) {
    if (holdsSealHeader(barcodes[order[place]].bytes)) seals.push_back(place);
  }
  const size_t taken = seals.empty() ? 0 : order[seals.front()];
  const korvImageCpp::Barcode& chosen = barcodes[taken];
  if (barcodes.size() > 1) {
    const size_t place = static_cast<size_t>(std::find(order.begin(), order.end(), taken) - order.begin());
    pictureSeals = {static_cast<int>(seals.size()), static_cast<int>(place + 1), chosen.box.left, chosen.box.top, {}};
    const auto left = static_cast<long long>(chosen.box.left), top = static_cast<long long>(chosen.box.top);
    const int count = static_cast<int>(barcodes.size());
    if (seals.size() > 1) {
      std::string places, corners;
      for (size_t seal : seals) {
        const korvImageCpp::BarcodeBox& box = barcodes[order[seal]].box;
        pictureSeals.seals.push_back({static_cast<int>(seal + 1), box.left, box.top});
        places += (places.empty() ? "" : ", ") + std::to_string(seal + 1);
        corners += (corners.empty() ? "" : "; ") + std::string("barcode ") + std::to_string(seal + 1) + " at x " +
                   std::to_string(box.left) + ", y " + std::to_string(box.top);
      }
      log->addWarningFormat("verifyFromBuffer: the picture holds %d seals among its %d barcodes, barcodes %s in "
                            "reading order (from the top down, each line from the left); the one verified is the "
                            "first, barcode %d, its top-left corner at x %lld, y %lld pixels",
                            pictureSeals.count, count, places.c_str(), pictureSeals.place, left, top);
      log->addInfoFormat("verifyFromBuffer: the seals of the picture, their top-left corners in pixels: %s",
                         corners.c_str());
    } else {
      log->addInfoFormat("verifyFromBuffer: %d barcodes in the picture, the seal taken from barcode %d in reading "
                         "order (from the top down, each line from the left), its top-left corner at x %lld, y %lld "
                         "pixels",
                         count, pictureSeals.place, left, top);
    }
  }
  log->addInfoFormat("verifyFromBuffer: found %s %s", chosen.format.c_str(), chosen.contentType.c_str());
  rawData = chosen.bytes;
  log->addDebudData("verifyFromBuffer: decoding : ", rawData, "");
  return Success;
}

bool Tavro::holdsSealHeader(const std::vector<unsigned char>& bytes) {
  // The decoding steps run on this object's state with their log items set aside; the state they
  // leave is cleared for the verification that follows.
  struct Aside {
    Tavro& seal;
    Log* kept;
    Log scratch;
    ~Aside() {
      seal.log = kept;
      seal.rawData.clear();
      seal.sealData.clear();
      seal.secondPart.clear();
      seal.header.clear();
      seal.format = TavroFormat::Undefined;
    }
  } aside{*this, log, {}};
  log = &aside.scratch;
  rawData = bytes;
  size_t position = 0;
  const Marker marker = findMarker(rawData, position);
  return marker != Marker::None && unwrap(static_cast<int>(marker), position) == Success && decodeHeader() == Success;
}

int Tavro::unwrap(int marker, size_t position) {
  const unsigned char* from = rawData.data() + position;
  const int n = sealLength(rawData, position, static_cast<Marker>(marker));
  switch (static_cast<Marker>(marker)) {
    case Marker::C40: {
      log->addInfo("verifyFromBuffer: Found 0xE6");
      const int c = C40_Decode(sealData, from + 1, n - 1);
      if (c < 0) return log->addError(InvalidInputFormat, "verifyFromBuffer: Data start with E6, Format 101, C40 decode error");
      if (c + 1 < n && from[c + 1] == 0xE7 &&
          base256_decode(secondPart, from + c + 2, n - c - 2, c + 2) <= 0) {
        return log->addError(InvalidInputFormat,
                             "verifyFromBuffer: Data start with E6, format 101 V1, base256 decode error");
      }
      return Success;
    }
    case Marker::DocText:
    case Marker::Vds:
      log->addInfo("verifyFromBuffer: Found 'DC', Start decod ASCII 101 or binary 105");
      sealData.load(from, n);
      return Success;
    case Marker::Base64:
      log->addInfo("verifyFromBuffer: Found '3g', Start decode base64");
      if (!base64_decode(sealData, from, std::min(n, textLength(rawData, position)))) {
        return log->addError(InvalidInputFormat, "verifyFromBuffer: base64 decode error");
      }
      return Success;
    case Marker::Base32:
      log->addInfo("verifyFromBuffer: Found '3YB', Start decode base32");
      if (!base32_decode(sealData, from, std::min(n, textLength(rawData, position)))) {
        return log->addError(InvalidInputFormat, "verifyFromBuffer: base32 decode error");
      }
      return Success;
    case Marker::Base45Xp:
    case Marker::Base45Iso: {
      const bool xp = from[0] == ':';
      log->addInfo(xp ? "verifyFromBuffer: Found ':2S', Start decode base45"
                      : "verifyFromBuffer: Found '03S', Start decode base45");
      const int r = base45_decode(sealData, from, n);
      if (r != 0) {
        return log->addErrorFormat(InvalidInputFormat,
                                   xp ? "verifyFromBuffer: base45 decode error (internal error %d)"
                                      : "verifyFromBuffer: base45 decode error (%d)",
                                   r);
      }
      return Success;
    }
    case Marker::None:
      break;
  }
  return log->addError(InvalidInputFormat, "verifyFromBuffer: unknown input format");
}

int Tavro::decodeHeader() {
  header.clear();
  sealData.set_cursor(0);
  const unsigned char b = sealData.read8();
  if (sealData.error_count() == 0 && b == 0xDE) {
    log->addInfo("decode header: Found '0xDE' => 105 / ISO 22376 format");
    return decodeHeaderZembra();
  }
  if (b == 'D') {
    const unsigned char next = sealData.read8();
    if (next == 'C') {
      log->addInfo("decode header: Found 'DC' => 101 format");
      return decodeHeader2DDocAscii();
    }
  }
  if (b == 0xDC) {
    log->addError(DecodingFailed, "decode header: Found '0xDC' => 101 V4 binary format, not supported");
    format = TavroFormat::VdsAfnorXpZ42_101;
  }
  return log->addErrorFormat(DecodingFailed, "decode header: Found '%02X' => error", b);
}

int Tavro::decodeHeaderZembra() {
  const int status = header.decodeHeader(sealData, log);
  if (status != Success) return status;
  format = header.isIso22376 ? TavroFormat::VdsIso22376_2023 : TavroFormat::VdsAfnorXpZ42_105;
  return checkPayloadBounds();
}

int Tavro::checkPayloadBounds() {
  // Every later step slices the seal data by these lengths: they must lie inside it.
  const int64_t end = static_cast<int64_t>(header.headerLength) + header.payloadLength;
  if (header.headerLength < 0 || header.payloadLength < 0 || end > sealData.size()) {
    return log->addErrorFormat(InvalidInputFormat,
                               "decode %s header: payload of %d bytes at %d runs past the seal data (%d bytes).",
                               formatName(), header.payloadLength, header.headerLength, sealData.size());
  }
  return Success;
}

int Tavro::computeSha256(const unsigned char* data, int length, char* buffer, int* size) {
  return computeSha256Text(data, length, buffer, size);
}

}  // namespace korvTavroCpp
