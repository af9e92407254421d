// A deflate stream fed piece by piece, so that large test inputs are compressed without being
// held whole: zlib streams for PNG and TIFF pictures, gzip streams for pages.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace testpictures {

class Deflater {
 public:
  // 15 window bits give a zlib stream, 31 a gzip stream.
  explicit Deflater(int level, int windowBits = 15) {
    deflateInit2(&stream_, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void feed(const unsigned char* data, size_t size) { run(data, size, Z_NO_FLUSH); }
  std::vector<unsigned char> finish() {
    run(nullptr, 0, Z_FINISH);
    return std::move(out_);
  }

 private:
  void run(const unsigned char* data, size_t size, int flush) {
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    unsigned char buffer[1 << 16];
    do {
      stream_.next_out = buffer;
      stream_.avail_out = sizeof buffer;
      deflate(&stream_, flush);
      out_.insert(out_.end(), buffer, buffer + (sizeof buffer - stream_.avail_out));
    } while (stream_.avail_out == 0);
  }

  z_stream stream_{};
  std::vector<unsigned char> out_;
};

}  // namespace testpictures
