/*
 * Implements a byte buffer whose single cursor is shared by reads and writes, together with free
 * helpers that read and write big- and little-endian integers at an index. The buffer either owns
 * its bytes in storage_ or wraps caller bytes (external_), and data_ points at whichever is
 * current, so every method that changes ownership re-points data_. A failing checked call goes
 * through fail, which counts the failure without throwing, so callers check error_count once after
 * a sequence of calls. A writer fills from the cursor, then calls end to turn the written length
 * into the size and rewind before reading back.
 */
#include "iso22376/Buffer.h"

#include "iso22376/Utils.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Builds the value most significant byte first: the bytes 12 34 with Width 2 give 0x1234.
template <int Width>
uint64_t readBig(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < Width; ++i) v = (v << 8) | p[i];
  return v;
}

// Reads from the last byte down, so the bytes 34 12 give 0x1234.
template <int Width>
uint64_t readLittle(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = Width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Stores the low byte of v at the last position and shifts v right each step, so 0x1234 with Width
// 2 becomes 12 34, and bits above Width bytes are dropped.
template <int Width>
void writeBig(unsigned char* p, uint64_t v) {
  for (int i = Width - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

template <int Width>
void writeLittle(unsigned char* p, uint64_t v) {
  for (int i = 0; i < Width; ++i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

}  // namespace

// The narrowing casts lose nothing, because Width bytes always fit the return type.
uint16_t read_be_16(const unsigned char* p, int index) { return static_cast<uint16_t>(readBig<2>(p + index)); }
uint32_t read_be_24(const unsigned char* p, int index) { return static_cast<uint32_t>(readBig<3>(p + index)); }
uint32_t read_be_32(const unsigned char* p, int index) { return static_cast<uint32_t>(readBig<4>(p + index)); }
uint64_t read_be_64(const unsigned char* p, int index) { return readBig<8>(p + index); }
uint16_t read_le_16(const unsigned char* p, int index) { return static_cast<uint16_t>(readLittle<2>(p + index)); }
uint32_t read_le_32(const unsigned char* p, int index) { return static_cast<uint32_t>(readLittle<4>(p + index)); }
uint64_t read_le_64(const unsigned char* p, int index) { return readLittle<8>(p + index); }
void write_be_16(unsigned char* p, int index, uint16_t v) { writeBig<2>(p + index, v); }
void write_be_32(unsigned char* p, int index, uint32_t v) { writeBig<4>(p + index, v); }
void write_be_64(unsigned char* p, int index, uint64_t v) { writeBig<8>(p + index, v); }
void write_le_16(unsigned char* p, int index, uint16_t v) { writeLittle<2>(p + index, v); }
void write_le_32(unsigned char* p, int index, uint32_t v) { writeLittle<4>(p + index, v); }
void write_le_64(unsigned char* p, int index, uint64_t v) { writeLittle<8>(p + index, v); }

// Takes the float's bit pattern through memcpy, not a pointer cast, and then stores it like any
// big-endian 32-bit integer.
void write_be_float(unsigned char* p, int index, float f) {
  uint32_t bits;
  static_assert(sizeof bits == sizeof f, "IEEE 754 single expected");
  std::memcpy(&bits, &f, sizeof bits);
  writeBig<4>(p + index, bits);
}

Buffer::Buffer() = default;

// A negative size leaves an empty owning buffer with one counted error.
Buffer::Buffer(int n) {
  if (n < 0) {
    fail();
    return;
  }
  storage_.assign(static_cast<size_t>(n), 0);
  data_ = storage_.data();
  size_ = n;
}

// The bytes stay the caller's, who must keep them alive while this buffer wraps them.
Buffer::Buffer(unsigned char* data, int n) { set_external(data, n); }

Buffer::Buffer(const Buffer& other)
    : external_(other.external_), errors_(other.errors_), size_(other.size_), cursor_(other.cursor_) {
  if (external_) {
    data_ = other.data_;
  } else {
    // Only size_ bytes are copied, so stale bytes past the size (left by end) are not carried
    // over.
    storage_.assign(other.data_, other.data_ + other.size_);
    data_ = storage_.data();
  }
}

Buffer& Buffer::operator=(const Buffer& other) {
  // Builds a full copy and move-assigns it, so the copy constructor's ownership rules apply here
  // too.
  if (this != &other) *this = Buffer(other);
  return *this;
}

// Members start from their defaults, and the move assignment then takes over other's state.
Buffer::Buffer(Buffer&& other) noexcept { *this = std::move(other); }

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this == &other) return *this;
  external_ = other.external_;
  errors_ = other.errors_;
  size_ = other.size_;
  cursor_ = other.cursor_;
  storage_ = std::move(other.storage_);
  // A moved vector keeps its heap block, so storage_.data() is the block other used, while wrapped
  // bytes keep the caller pointer.
  data_ = external_ ? other.data_ : storage_.data();
  other.storage_.clear();
  other.external_ = false;
  // other is left as an empty owning buffer with no errors and can still be used.
  other.errors_ = other.size_ = other.cursor_ = 0;
  other.data_ = other.storage_.data();
  return *this;
}

Buffer::~Buffer() = default;

// Saturates at INT_MAX, so a long run of failures cannot overflow the count.
void Buffer::fail() {
  if (errors_ < INT_MAX) ++errors_;
}

bool Buffer::fits(int n) {
  // Written as n > size_ - cursor_ and not cursor_ + n > size_, so a huge n cannot overflow int,
  // and n 0 always fits.
  if (n < 0 || n > size_ - cursor_) {
    fail();
    return false;
  }
  return true;
}

// Replaces what was held and resets cursor and errors, while rejected input changes nothing but
// the count. A null pointer with n 0 gives an empty wrapped buffer.
void Buffer::set_external(unsigned char* data, int n) {
  if (n < 0 || (data == nullptr && n > 0)) {
    fail();
    return;
  }
  storage_.clear();
  external_ = true;
  data_ = data;
  size_ = n;
  cursor_ = 0;
  errors_ = 0;
}

// Copies n bytes into owned storage and resets cursor and errors, and bad input keeps the old
// contents.
void Buffer::load(const unsigned char* src, int n) {
  if (n < 0 || (src == nullptr && n > 0)) {
    fail();
    return;
  }
  // A temporary copy keeps this safe when src points into the buffer itself.
  std::vector<unsigned char> copy(src, src + n);
  storage_.swap(copy);
  external_ = false;
  data_ = storage_.data();
  size_ = n;
  cursor_ = 0;
  errors_ = 0;
}

// Always ends owning its bytes. Example: size 4 resized to 6 with fill 0xFF keeps the 4 bytes and
// adds FF FF, while resized to 2 it keeps the first 2 and clamps a cursor at 3 to 2.
void Buffer::resize(int n, int fill) {
  if (n < 0) {
    fail();
    return;
  }
  if (external_) {
    storage_.assign(data_, data_ + std::min(n, size_));
    external_ = false;
  } else {
    // Bytes past the size (left by end()) are stale; the new ones take the fill value.
    storage_.resize(static_cast<size_t>(std::min(n, size_)));
  }
  storage_.resize(static_cast<size_t>(n), static_cast<unsigned char>(fill));
  data_ = storage_.data();
  size_ = n;
  if (cursor_ > size_) cursor_ = size_;
}

void Buffer::clear() {
  // Zeroes owned bytes before dropping them, and wrapped caller bytes are never touched. storage_
  // may keep its capacity.
  if (!external_ && size_ > 0) std::memset(data_, 0, static_cast<size_t>(size_));
  external_ = false;
  data_ = storage_.data();
  size_ = cursor_ = errors_ = 0;
}

// After 10 bytes are written into a 64-byte buffer, the size becomes 10 and the cursor 0, and the
// 54 bytes after the size stay in storage.
void Buffer::end() {
  size_ = cursor_;
  cursor_ = 0;
}

void Buffer::inc(int n) {
  if (fits(n)) cursor_ += n;
}

bool Buffer::set_cursor(int pos) {
  if (pos < 0 || pos > size_) {
    fail();
    return false;
  }
  cursor_ = pos;
  return true;
}

// An out-of-range position gives null without counting an error, unlike read8.
unsigned char* Buffer::data(int pos) { return pos >= 0 && pos < size_ ? data_ + pos : nullptr; }

const unsigned char* Buffer::data(int pos) const { return pos >= 0 && pos < size_ ? data_ + pos : nullptr; }

// Out-of-range positions read as 0 and count no error.
unsigned char Buffer::operator[](int pos) const { return pos >= 0 && pos < size_ ? data_[pos] : 0; }

unsigned char Buffer::read8(int pos) {
  if (pos < 0 || pos >= size_) {
    fail();
    return 0;
  }
  return data_[pos];
}

void Buffer::write8(int pos, unsigned char b) {
  if (pos < 0 || pos >= size_) {
    fail();
    return;
  }
  data_[pos] = b;
}

void Buffer::write_be_32(int pos, int v) {
  // Accepts pos from 0 to size_ - 4. size_ < 4 is tested first, so fewer than four bytes always
  // fail.
  if (pos < 0 || size_ < 4 || pos > size_ - 4) {
    fail();
    return;
  }
  ::write_be_32(data_, pos, static_cast<uint32_t>(v));
}

// Returns the absolute position of the first match from start to the size, or -1. Only a negative
// start counts an error, and a start at or past the end just finds nothing.
int Buffer::find(int start, unsigned char b) {
  if (start < 0) {
    fail();
    return -1;
  }
  if (start >= size_) return -1;
  const void* hit = std::memchr(data_ + start, b, static_cast<size_t>(size_ - start));
  return hit ? static_cast<int>(static_cast<const unsigned char*>(hit) - data_) : -1;
}

bool Buffer::compare(const std::vector<unsigned char>& v) const {
  if (v.size() != static_cast<size_t>(size_)) return false;
  // With size 0 memcmp is skipped, since an empty vector's data() may be null.
  return size_ == 0 || std::memcmp(v.data(), data_, static_cast<size_t>(size_)) == 0;
}

unsigned char Buffer::read8() {
  if (!fits(1)) return 0;
  return data_[cursor_++];
}

// Each reader checks its width with fits, decodes at the cursor through the free function of the
// same name (::name, not this member), and only then advances. read_be_24 moves 3 bytes and
// returns the value in the low 24 bits.
#define KORV_BUFFER_READER(name, type, width)              \
  type Buffer::name() {                                    \
    if (!fits(width)) return 0;                            \
    type v = static_cast<type>(::name(data_, cursor_));    \
    cursor_ += width;                                      \
    return v;                                              \
  }
KORV_BUFFER_READER(read_be_16, uint16_t, 2)
KORV_BUFFER_READER(read_be_24, uint32_t, 3)
KORV_BUFFER_READER(read_be_32, uint32_t, 4)
KORV_BUFFER_READER(read_be_64, uint64_t, 8)
KORV_BUFFER_READER(read_le_16, uint16_t, 2)
KORV_BUFFER_READER(read_le_32, uint32_t, 4)
KORV_BUFFER_READER(read_le_64, uint64_t, 8)
#undef KORV_BUFFER_READER

#define KORV_BUFFER_WRITER(name, argType, valueType, width)      \
  bool Buffer::name(argType v) {                                 \
    if (!fits(width)) return false;                              \
    ::name(data_, cursor_, static_cast<valueType>(v));           \
    cursor_ += width;                                            \
    return true;                                                 \
  }
KORV_BUFFER_WRITER(write_be_16, unsigned short, uint16_t, 2)
KORV_BUFFER_WRITER(write_be_32, int, uint32_t, 4)
KORV_BUFFER_WRITER(write_be_64, long, uint64_t, 8)
KORV_BUFFER_WRITER(write_le_16, unsigned short, uint16_t, 2)
KORV_BUFFER_WRITER(write_le_32, int, uint32_t, 4)
KORV_BUFFER_WRITER(write_le_64, long, uint64_t, 8)
#undef KORV_BUFFER_WRITER

bool Buffer::read(unsigned char* dst, int n) {
  // A null destination is only an error when bytes would be copied, so n 0 with null succeeds.
  if (dst == nullptr && n > 0) {
    fail();
    return false;
  }
  if (!fits(n)) return false;
  if (n > 0) std::memcpy(dst, data_ + cursor_, static_cast<size_t>(n));
  cursor_ += n;
  return true;
}

bool Buffer::write8(unsigned char b) {
  if (!fits(1)) return false;
  data_[cursor_++] = b;
  return true;
}

bool Buffer::write(const unsigned char* src, int n) {
  if (src == nullptr && n > 0) {
    fail();
    return false;
  }
  if (!fits(n)) return false;
  // memmove: the source may lie inside this buffer.
  if (n > 0) std::memmove(data_ + cursor_, src, static_cast<size_t>(n));
  cursor_ += n;
  return true;
}

// Writes the characters with no length prefix and no terminating zero. The INT_MAX check keeps the
// length within write's int.
bool Buffer::write_string(const char* s) {
  if (s == nullptr) {
    fail();
    return false;
  }
  size_t len = std::strlen(s);
  if (len > static_cast<size_t>(INT_MAX)) {
    fail();
    return false;
  }
  return write(reinterpret_cast<const unsigned char*>(s), static_cast<int>(len));
}

// Writes the length-prefixed form that read_string(s) reads back: "hi" becomes 00 02 68 69 and the
// cursor moves 4. Prefix and text are checked together, so nothing is written unless both fit.
bool Buffer::write_string(const std::string& s) {
  if (s.size() > 0xFFFF) {
    fail();
    return false;
  }
  int len = static_cast<int>(s.size());
  if (!fits(2 + len)) return false;
  ::write_be_16(data_, cursor_, static_cast<uint16_t>(len));
  if (len > 0) std::memcpy(data_ + cursor_ + 2, s.data(), static_cast<size_t>(len));
  cursor_ += 2 + len;
  return true;
}

bool Buffer::write_format(const char* fmt, ...) {
  if (fmt == nullptr) {
    fail();
    return false;
  }
  int room = size_ - cursor_;
  const Iso22376::CLocaleScope cNumbers;
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The sizing call uses up args, so a copy is kept for the second vsnprintf.
  va_copy(again, args);
  int len = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  // The text goes to scratch space first: a text that does not fit leaves the data untouched,
  // and arguments that point into this buffer are read before anything is overwritten.
  bool ok = len > 0 && len < room;
  if (ok) {
    std::vector<char> scratch(static_cast<size_t>(len) + 1);
    ok = std::vsnprintf(scratch.data(), scratch.size(), fmt, again) == len;
    if (ok) {
      // Copies len + 1 bytes including the zero, which lands at the new cursor and is overwritten
      // by the next write.
      std::memcpy(data_ + cursor_, scratch.data(), scratch.size());
      cursor_ += len;
    }
  }
  va_end(again);
  if (!ok) fail();
  return ok;
}

// When the cursor reaches the size, resize adds 16 zero bytes and makes a wrapped buffer own a
// copy, so appending to a full 16-byte buffer gives size 32.
void Buffer::append(unsigned char b) {
  if (cursor_ >= size_) {
    if (size_ > INT_MAX - 16) {
      fail();
      return;
    }
    resize(size_ + 16, 0);
  }
  data_[cursor_++] = b;
}

// Either failed check leaves s and the cursor unchanged. The result is the running error count,
// not the status of this call alone.
int Buffer::read_string(std::string& s) {
  if (size_ - cursor_ < 2) {
    fail();
    return errors_;
  }
  int len = ::read_be_16(data_, cursor_);
  // size_ - cursor_ - 2 is at least 0 here, because two bytes were checked.
  if (len > size_ - cursor_ - 2) {
    fail();
    return errors_;
  }
  s.assign(reinterpret_cast<const char*>(data_ + cursor_ + 2), static_cast<size_t>(len));
  cursor_ += 2 + len;
  return errors_;
}

// Takes exactly n bytes with no prefix, and n 0 gives an empty s.
int Buffer::read_string(std::string& s, int n) {
  if (!fits(n)) return errors_;
  s.assign(reinterpret_cast<const char*>(data_ + cursor_), static_cast<size_t>(n));
  cursor_ += n;
  return errors_;
}

// Appends to s and does not replace it. The terminator is consumed but not stored, and max 0 or
// below means no limit. Example: "ab,cd" with ',' gives "ab" and cursor 3, while max 1 gives "a"
// and cursor 1, before the terminator.
int Buffer::read_string(std::string& s, char term, int max) {
  if (cursor_ >= size_) {
    fail();
    return errors_;
  }
  int appended = 0;
  while (cursor_ < size_ && (max <= 0 || appended < max)) {
    unsigned char c = data_[cursor_++];
    if (c == static_cast<unsigned char>(term)) break;
    s.push_back(static_cast<char>(c));
    ++appended;
  }
  return errors_;
}

// Takes text up to the first byte in delims, and the delimiter is skipped unless it equals keep.
// "key=val" with delims "=" gives "key" with the cursor on "v", or on "=" when keep is '='.
// Without a delimiter it takes n bytes or the rest.
int Buffer::read_string(std::string& s, const char* delims, char keep, int n) {
  if (cursor_ >= size_ || delims == nullptr || n < -1) {
    fail();
    return errors_;
  }
  const unsigned char* rest = data_ + cursor_;
  int restLen = size_ - cursor_;
  // A delimiter beyond n bytes is not used, so the search stops at n + 1 bytes.
  int searchLen = (n == -1 || n >= restLen) ? restLen : n + 1;
  int d = 0;
  while (d < searchLen && (rest[d] == 0 || std::strchr(delims, rest[d]) == nullptr)) ++d;
  if (d < searchLen) {
    s.assign(reinterpret_cast<const char*>(rest), static_cast<size_t>(d));
    cursor_ += d;
    if (rest[d] != static_cast<unsigned char>(keep)) ++cursor_;
    return errors_;
  }
  // An n larger than the rest is clipped to the rest, and -1 takes everything left.
  int take = (n == -1 || n > restLen) ? restLen : n;
  s.assign(reinterpret_cast<const char*>(rest), static_cast<size_t>(take));
  cursor_ += take;
  return errors_;
}
