/*
 * Defines the out-of-line parts of the argument helpers: the test for a one-element result array,
 * the byte input that takes a Java array's elements, and the text input that turns a Java string's
 * UTF-16 characters into standard UTF-8.
 */
#include "jni/JniConvert.h"

namespace korvTavroJni {

// A null array and an array of length 0 both answer false, so callers give InvalidParameter or
// InvalidHandle for either.
bool hasFirstElement(JNIEnv* env, jarray array) {
  return array != nullptr && env->GetArrayLength(array) >= 1;
}

BytesIn::BytesIn(JNIEnv* env, jbyteArray array) : elements_(env) {
  if (array == nullptr) return;
  length_ = env->GetArrayLength(array);
  // When the elements cannot be taken, the length goes back to 0, so the C call never pairs a
  // length with a null pointer.
  if (!elements_.take(array)) {
    length_ = 0;
    status_ = MemoryError;
  }
}

std::string utf8FromUtf16(const jchar* characters, jsize length) {
  std::string text;
  // One byte per UTF-16 unit is only a lower bound; ASCII text fits exactly, other characters make
  // the string grow.
  text.reserve(static_cast<std::size_t>(length));
  for (jsize i = 0; i < length; ++i) {
    std::uint32_t code = characters[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && characters[i + 1] >= 0xDC00 &&
        characters[i + 1] <= 0xDFFF) {
      // Example: the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the last
      // branch writes as F0 9F 98 80.
      code = 0x10000 + ((code - 0xD800) << 10) + (characters[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

TextIn::TextIn(JNIEnv* env, jstring text) {
  // A null string leaves present_ false, so get() answers a null pointer and the status stays
  // Success.
  if (text == nullptr) return;
  const jsize length = env->GetStringLength(text);
  const jchar* characters = env->GetStringChars(text, nullptr);
  if (characters == nullptr) {
    status_ = MemoryError;
    return;
  }
  // The characters go back before anything that may throw.
  struct Release {
    JNIEnv* env;
    jstring text;
    const jchar* characters;
    ~Release() { env->ReleaseStringChars(text, characters); }
  } release{env, text, characters};
  text_ = utf8FromUtf16(characters, length);
  present_ = true;
}

}  // namespace korvTavroJni
