#include "iso22376/C40Decoder.h"

#include <algorithm>
#include <climits>

namespace {

// The first three values of the basic set select a shift set and stand for no character.
const char C40_BASIC_SET_CHARS[] = "\0\0\0 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char C40_SHIFT2_SET_CHARS[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_";
const int kGroupSeparator = 29;

class C40State {
 public:
  explicit C40State(Buffer& out) : out_(out) {}

  // False for a value that has no meaning in the current set.
  bool take(int value) {
    if (value < 0 || value > 39) return false;
    int set = shift_;
    shift_ = 0;
    switch (set) {
      case 0:
        if (value < 3) {
          shift_ = value + 1;
        } else {
          put(static_cast<unsigned char>(C40_BASIC_SET_CHARS[value]));
        }
        return true;
      case 1:
        put(static_cast<unsigned char>(value));
        return true;
      case 2:
        if (value <= 26) {
          put(static_cast<unsigned char>(C40_SHIFT2_SET_CHARS[value]));
        } else if (value == 27) {
          out_.append(kGroupSeparator);  // FNC1: neither uses nor clears the upper shift
        } else if (value == 30) {
          upper_ = true;
        } else {
          return false;
        }
        return true;
      default:
        put(static_cast<unsigned char>(value + 96));
        return true;
    }
  }

 private:
  void put(unsigned char c) {
    if (upper_) c = static_cast<unsigned char>(c + 128);
    upper_ = false;
    out_.append(c);
  }

  Buffer& out_;
  int shift_ = 0;
  bool upper_ = false;
};

// ASCII-mode codeword after an unlatch. Returns true when it is consumed.
bool takeAsciiCodeword(Buffer& out, unsigned char u) {
  if (u >= 1 && u <= 128) {
    out.append(static_cast<unsigned char>(u - 1));
    return true;
  }
  // Upper shift and digit pairs are consumed without a character.
  return u == 235 || (u >= 130 && u <= 229);
}

int decodeSegment(Buffer& out, const unsigned char* data, int len) {
  C40State state(out);
  int pos = 0;
  while (pos < len) {
    int b1 = data[pos++];
    if (b1 == 254) {
      if (pos == len) return pos;
      return takeAsciiCodeword(out, data[pos]) ? pos + 1 : pos;
    }
    int b2 = pos < len ? data[pos++] : 0;
    int v = b1 * 256 + b2 - 1;
    if (v < 0) return -1;
    for (int value : {v / 1600, (v % 1600) / 40, v % 40}) {
      if (!state.take(value)) return -1;
    }
  }
  return len;
}

}  // namespace

int C40_Decode(Buffer& out, const unsigned char* data, int len) {
  if (len < 0 || (data == nullptr && len > 0)) {
    out.end();
    return -1;
  }
  out.resize(std::min(len, INT_MAX / 2) * 2, 0);
  int result = decodeSegment(out, data, len);
  out.end();
  return result;
}

std::string C40_Decode(const unsigned char* data, int len) {
  Buffer scratch;
  C40_Decode(scratch, data, len);
  const unsigned char* text = scratch.data(0);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(scratch.size())) : std::string();
}
