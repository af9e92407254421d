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

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvImageCpp::readerProtocol {

// The reader's end of the channel, as the caller hands it over.
constexpr int channelDescriptor = 3;
constexpr unsigned char requestKind = 'P';
constexpr size_t requestBytes = 9;
// Far above any barcode's bytes and the library's messages.
constexpr uint32_t maxAnswerBytes = 1u << 20;

// Caller to reader: 'H' alone, asking an idle reader whether it still answers before it is handed
// a picture; the reader answers Alive.
constexpr unsigned char pingKind = 'H';

enum class AnswerKind : unsigned char {
  Reading = 1,      // the reading: flags, failure, the count of barcodes (4 bytes), then the
                    // bytes, format and content type of each
  OutOfMemory = 2,  // an allocation failed under the memory ceiling
  Signal = 3,       // a fatal signal, 4 bytes of its number; the reader dies after it
  Ready = 4,        // sent once at start, libraries loaded and sandbox entered: a field naming what holds
  StartFailed = 5,  // sent instead of Ready: a field with the reason; the reader exits after it
  Alive = 6,        // the answer to pingKind
};

enum ReadingFlags : unsigned char { IsPicture = 1, Found = 2 };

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

}  // namespace korvImageCpp::readerProtocol
