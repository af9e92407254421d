// Byte buffer of the seal codec: one cursor for reading and writing, and an error counter.
// An operation that does not fit counts one error and leaves data and cursor unchanged, so a
// decoder can read a whole structure and look at the count once at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Buffer {
 public:
  Buffer();
  explicit Buffer(int n);
  Buffer(unsigned char* data, int n);
  // A copy of an owning buffer owns a copy of the bytes; a copy of a wrapping buffer wraps the
  // same caller bytes. No copy ever points into storage that another buffer may free.
  Buffer(const Buffer& other);
  Buffer& operator=(const Buffer& other);
  Buffer(Buffer&& other) noexcept;
  Buffer& operator=(Buffer&& other) noexcept;
  virtual ~Buffer();

  // Ownership and size.
  void set_external(unsigned char* data, int n);
  void load(const unsigned char* src, int n);
  void resize(int n, int fill = 0);
  void clear();
  void end();
  void inc(int n);

  int size() const { return size_; }
  int cursor() const { return cursor_; }
  int remaining() const { return size_ - cursor_; }
  int error_count() const { return errors_; }
  bool is_external() const { return external_; }
  // Moves the cursor to pos (0 to size); anything else counts an error.
  bool set_cursor(int pos);

  // Random access; the cursor is neither used nor moved.
  unsigned char* data(int pos = 0);
  const unsigned char* data(int pos = 0) const;
  unsigned char operator[](int pos) const;
  unsigned char read8(int pos);
  void write8(int pos, unsigned char b);
  void write_be_32(int pos, int v);
  int find(int start, unsigned char b);
  bool compare(const std::vector<unsigned char>& v) const;

  // Sequential reads at the cursor: 0 and one counted error when the width does not fit.
  unsigned char read8();
  uint16_t read_be_16();
  uint32_t read_be_24();
  uint32_t read_be_32();
  uint64_t read_be_64();
  uint16_t read_le_16();
  uint32_t read_le_32();
  uint64_t read_le_64();
  bool read(unsigned char* dst, int n);

  // Sequential writes at the cursor; only append grows the buffer.
  bool write8(unsigned char b);
  bool write_be_16(unsigned short v);
  bool write_be_32(int v);
  bool write_be_64(long v);
  bool write_le_16(unsigned short v);
  bool write_le_32(int v);
  bool write_le_64(long v);
  bool write(const unsigned char* src, int n);
  bool write_string(const char* s);
  bool write_string(const std::string& s);
  bool write_format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void append(unsigned char b);

  // String reads; each returns the error count after the call.
  int read_string(std::string& s);
  int read_string(std::string& s, int n);
  int read_string(std::string& s, char term, int max);
  int read_string(std::string& s, const char* delims, char keep, int n);

 private:
  void fail();
  // True when n bytes fit at the cursor; otherwise counts an error.
  bool fits(int n);
  void own_storage();

  bool external_ = false;
  int errors_ = 0;
  int size_ = 0;
  int cursor_ = 0;
  unsigned char* data_ = nullptr;
  std::vector<unsigned char> storage_;
};

// Integers at an index of a plain byte array, at any alignment. The caller guarantees that
// index to index + width - 1 lie in the array.
uint16_t read_be_16(const unsigned char* p, int index);
uint32_t read_be_24(const unsigned char* p, int index);
uint32_t read_be_32(const unsigned char* p, int index);
uint64_t read_be_64(const unsigned char* p, int index);
uint16_t read_le_16(const unsigned char* p, int index);
uint32_t read_le_32(const unsigned char* p, int index);
uint64_t read_le_64(const unsigned char* p, int index);
void write_be_16(unsigned char* p, int index, uint16_t v);
void write_be_32(unsigned char* p, int index, uint32_t v);
void write_be_64(unsigned char* p, int index, uint64_t v);
void write_le_16(unsigned char* p, int index, uint16_t v);
void write_le_32(unsigned char* p, int index, uint32_t v);
void write_le_64(unsigned char* p, int index, uint64_t v);
void write_be_float(unsigned char* p, int index, float f);
