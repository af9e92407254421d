// The messages between a caller and its picture reader process, over a stream socket: each is a
// 4-byte little-endian length, then that many bytes. Shared by both sides, header only, so that
// the reader links nothing of the library but the picture code.
//
// Caller to reader: a request, 'P' and the picture's size (8 bytes), with the picture in a
// sealed memfd passed beside it (SCM_RIGHTS): the reader maps it, so the picture never sits in
// its heap against its memory ceiling. Reader to caller: one answer per request (kind byte
// first); the caller treats it as untrusted, refuses one longer than maxAnswerBytes and reads
// every length against what is left.
#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "image/BarcodeReading.h"

namespace korvImageCpp::readerProtocol {

// The reader's end of the channel, as the caller hands it over.
constexpr int channelDescriptor = 3;
constexpr unsigned char requestKind = 'P';
constexpr size_t requestBytes = 9;
// Far above any barcode's bytes and the library's messages.
constexpr uint32_t maxAnswerBytes = 1u << 20;

// Caller to reader: 'H' alone, asking a reader that waits for its picture whether it still
// answers; the reader answers Alive. The library itself no longer asks (every reader is new), but
// the reader keeps answering it.
constexpr unsigned char pingKind = 'H';

// Caller to template: 'F' alone, with two descriptors passed beside it (the new reader's channel,
// then its standard error). The template answers Forked with the reader's process id, or
// StartFailed with the reason. A template reads nothing else.
constexpr unsigned char forkKind = 'F';

enum class AnswerKind : unsigned char {
  Reading = 1,      // the reading: flags, failure, the count of barcodes (4 bytes), then the
                    // bytes, format and content type of each and its box (left, top, width and
                    // height, 4 bytes each)
  OutOfMemory = 2,  // an allocation failed under the memory ceiling
  Signal = 3,       // a fatal signal, 4 bytes of its number; the reader dies after it
  Ready = 4,        // sent once at start, libraries loaded and sandbox entered: a field naming what holds
  StartFailed = 5,  // sent instead of Ready: a field with the reason; the reader exits after it
  Alive = 6,        // the answer to pingKind
  TemplateReady = 7,  // sent once at start instead of Ready by a template, with a field naming what
                      // of its sandbox holds: libraries loaded, it forks readers on request
                      // (forkKind) and reads no picture itself
  Forked = 8,         // a template's answer to forkKind: 4 bytes of the reader's process id
};

enum ReadingFlags : unsigned char { IsPicture = 1, Found = 2, SearchCutShort = 4 };

inline void putU32(std::vector<unsigned char>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void putU64(std::vector<unsigned char>& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

template <typename Bytes>
void putField(std::vector<unsigned char>& out, const Bytes& bytes) {
  putU32(out, static_cast<uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A message with its length in front.
inline std::vector<unsigned char> framed(const std::vector<unsigned char>& body) {
  std::vector<unsigned char> out;
  out.reserve(body.size() + 4);
  putU32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Sends a message (its length put in front) in one piece with up to two descriptors beside it:
// sendmsg's result. MSG_NOSIGNAL: a dead peer gives EPIPE, never a SIGPIPE to the sender.
inline ssize_t sendMessage(int channel, const std::vector<unsigned char>& body, std::initializer_list<int> descriptors) {
  std::vector<unsigned char> message = framed(body);
  iovec part{message.data(), message.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = CMSG_SPACE(std::min<size_t>(descriptors.size(), 2) * sizeof(int));
  cmsghdr* rights = CMSG_FIRSTHDR(&header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(std::min<size_t>(descriptors.size(), 2) * sizeof(int));
  std::memcpy(CMSG_DATA(rights), descriptors.begin(), std::min<size_t>(descriptors.size(), 2) * sizeof(int));
  return sendmsg(channel, &header, MSG_NOSIGNAL);
}

// Sends a request for the picture in the descriptor, size bytes: sendmsg's result, the whole
// request when it is 4 + requestBytes.
inline ssize_t sendRequest(int channel, int picture, uint64_t size) {
  std::vector<unsigned char> body{requestKind};
  putU64(body, size);
  return sendMessage(channel, body, {picture});
}

inline uint32_t getU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t getU64(const unsigned char* p) {
  return static_cast<uint64_t>(getU32(p)) | static_cast<uint64_t>(getU32(p + 4)) << 32;
}

// Reads a message body front to back; any read past its end leaves ok() false.
class BodyReader {
 public:
  BodyReader(const unsigned char* data, size_t size) : data_(data), left_(size) {}

  bool ok() const { return ok_; }
  bool done() const { return ok_ && left_ == 0; }

  unsigned char byte() {
    if (!take(1)) return 0;
    return data_[-1];
  }
  uint32_t u32() {
    if (!take(4)) return 0;
    return getU32(data_ - 4);
  }
  template <typename Bytes>
  void field(Bytes& out) {
    const uint32_t length = u32();
    if (!take(length)) return;
    out.assign(data_ - length, data_);
  }

 private:
  bool take(size_t n) {
    if (!ok_ || n > left_) {
      ok_ = false;
      return false;
    }
    data_ += n;
    left_ -= n;
    return true;
  }

  const unsigned char* data_;
  size_t left_;
  bool ok_ = true;
};

// The box of a barcode: 4 bytes each for its left, top, width and height.
constexpr size_t boxBytes = 16;

// The Reading answer of a reading, its texts cut at maxText bytes, with as many of its barcodes, in
// order, as maxBarcodes and maxAnswerBytes allow.
inline std::vector<unsigned char> readingAnswer(const BarcodeReading& reading, size_t maxText) {
  const auto cut = [&](const std::string& text) { return text.substr(0, maxText); };
  std::vector<unsigned char> body{static_cast<unsigned char>(AnswerKind::Reading), 0};
  putField(body, cut(reading.failure));
  const size_t countAt = body.size();
  putU32(body, 0);
  uint32_t count = 0;
  for (const Barcode& barcode : reading.barcodes) {
    const std::string format = cut(barcode.format), contentType = cut(barcode.contentType);
    if (count == maxBarcodes ||
        body.size() + 12 + barcode.bytes.size() + format.size() + contentType.size() + boxBytes > maxAnswerBytes)
      break;
    putField(body, barcode.bytes);
    putField(body, format);
    putField(body, contentType);
    for (const int64_t value : {barcode.box.left, barcode.box.top, barcode.box.width, barcode.box.height}) {
      putU32(body, static_cast<uint32_t>(value));
    }
    ++count;
  }
  for (size_t i = 0; i < 4; ++i) body[countAt + i] = static_cast<unsigned char>(count >> (8 * i));
  body[1] = static_cast<unsigned char>((reading.isPicture ? IsPicture : 0) | (count > 0 ? Found : 0) |
                                       (reading.searchCutShort && count > 0 ? SearchCutShort : 0));
  return body;
}

// Reads a Reading answer after its kind byte into reading, as untrusted: false when it breaks the
// format (a field past the end, bytes behind the last barcode, more than maxBarcodes, flags
// unknown, a Found flag that the barcodes do not bear out, a search for further seals cut short
// without a barcode, or a box empty or reaching past the largest picture read).
inline bool readReading(BodyReader& body, BarcodeReading& reading) {
  const unsigned char flags = body.byte();
  body.field(reading.failure);
  const uint32_t count = body.u32();
  if (count > maxBarcodes) return false;
  for (uint32_t i = 0; i < count && body.ok(); ++i) {
    Barcode barcode;
    body.field(barcode.bytes);
    body.field(barcode.format);
    body.field(barcode.contentType);
    BarcodeBox& box = barcode.box;
    box.left = body.u32();
    box.top = body.u32();
    box.width = body.u32();
    box.height = body.u32();
    if (body.ok() && (box.width < 1 || box.height < 1 || box.left + box.width > maxPicturePixels ||
                      box.top + box.height > maxPicturePixels || box.width * box.height > maxPicturePixels)) {
      return false;
    }
    reading.barcodes.push_back(std::move(barcode));
  }
  reading.isPicture = (flags & IsPicture) != 0;
  reading.searchCutShort = (flags & SearchCutShort) != 0;
  reading.takeFirstBarcode();
  return body.done() && (flags & ~(IsPicture | Found | SearchCutShort)) == 0 &&
         ((flags & Found) != 0) == reading.found && (!reading.searchCutShort || reading.found);
}

}  // namespace korvImageCpp::readerProtocol
