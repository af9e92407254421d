// The conversions between Java arguments and C API arguments, written once; the natives only
// pick one helper per parameter. Rules every helper keeps:
// - A helper that cannot take its argument sets its status and takes nothing; the native then
//   returns that status without calling C. Helpers built before it release what they took in
//   their destructors, so no array or string is leaked.
// - When the Java runtime fails to hand out elements or characters (it then has an exception
//   pending), the status is MemoryError and no further JNI call is made but releases.
// - One-element out arrays must be present and non-empty (else InvalidParameter); a buffer's
//   size is clamped to its array's length, so the library never writes past a Java array.
// - Texts reach C as standard UTF-8, converted from the string's UTF-16 characters.
#pragma once

#include <jni.h>

#include <cstdint>
#include <new>
#include <string>

#include "korvTavro.h"

namespace korvTavroJni {

// The C API's statuses the binding gives itself.
enum Status : int {
  Success = 0,
  InvalidHandle = -8001,
  InvalidParameter = -8002,
  JavaException = -8004,
  MemoryError = -8006,
  InternalError = -8007,
};

static_assert(sizeof(jboolean) == sizeof(bool), "a Java boolean array holds C bools");
static_assert(sizeof(jlong) == sizeof(long long), "a Java long array holds C long longs");
static_assert(sizeof(jfloat) == sizeof(float), "a Java float array holds C floats");

// Runs a native's body; no C++ exception of the binding leaves it.
template <class Body>
jint guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return MemoryError;
  } catch (...) {
    return InternalError;
  }
}

// A handle travels in Java as a long holding the C handle value.
template <class CHandle>
CHandle* handle(jlong value) {
  return reinterpret_cast<CHandle*>(static_cast<std::intptr_t>(value));
}

template <class CHandle>
jlong handleValue(CHandle* value) {
  return static_cast<jlong>(reinterpret_cast<std::intptr_t>(value));
}

// The element functions of each primitive array type.
template <class Array>
struct ArrayTraits;

#define KORV_JNI_ARRAY_TRAITS(ArrayType, ElementType, Name)                                          \
  template <>                                                                                        \
  struct ArrayTraits<ArrayType> {                                                                    \
    using Element = ElementType;                                                                     \
    static Element* elements(JNIEnv* env, ArrayType array) { return env->Get##Name##ArrayElements(array, nullptr); } \
    static void release(JNIEnv* env, ArrayType array, Element* elements) {                           \
      env->Release##Name##ArrayElements(array, elements, 0);                                         \
    }                                                                                                \
    static void setFirst(JNIEnv* env, ArrayType array, Element value) {                              \
      env->Set##Name##ArrayRegion(array, 0, 1, &value);                                              \
    }                                                                                                \
  };
KORV_JNI_ARRAY_TRAITS(jbyteArray, jbyte, Byte)
KORV_JNI_ARRAY_TRAITS(jintArray, jint, Int)
KORV_JNI_ARRAY_TRAITS(jlongArray, jlong, Long)
KORV_JNI_ARRAY_TRAITS(jbooleanArray, jboolean, Boolean)
KORV_JNI_ARRAY_TRAITS(jfloatArray, jfloat, Float)
#undef KORV_JNI_ARRAY_TRAITS

// True when the array can hold a one-element result.
bool hasFirstElement(JNIEnv* env, jarray array);

// The elements of a primitive array, released (copied back) once.
template <class Array>
class Elements {
 public:
  using Element = typename ArrayTraits<Array>::Element;
  explicit Elements(JNIEnv* env) : env_(env) {}
  ~Elements() { release(); }
  Elements(const Elements&) = delete;
  Elements& operator=(const Elements&) = delete;
  // Takes the elements of a present array; false when the runtime could not hand them out.
  bool take(Array array) {
    array_ = array;
    if (array_ != nullptr) elements_ = ArrayTraits<Array>::elements(env_, array_);
    return array_ == nullptr || elements_ != nullptr;
  }
  Element* get() const { return elements_; }
  void release() {
    if (elements_ != nullptr) ArrayTraits<Array>::release(env_, array_, elements_);
    elements_ = nullptr;
  }

 private:
  JNIEnv* env_;
  Array array_ = nullptr;
  Element* elements_ = nullptr;
};

// A scalar result: a local value starting at zero, stored into element 0 after the call
// whatever the status.
template <class Array, class C>
class ScalarOut {
 public:
  ScalarOut(JNIEnv* env, Array array) : env_(env), array_(array) {
    if (!hasFirstElement(env, array)) status_ = InvalidParameter;
  }
  int status() const { return status_; }
  C* get() { return &value_; }
  void commit(int) {
    ArrayTraits<Array>::setFirst(env_, array_, static_cast<typename ArrayTraits<Array>::Element>(value_));
  }

 private:
  JNIEnv* env_;
  Array array_;
  C value_{};
  int status_ = Success;
};

// Texts, bytes and element arrays out: the buffer's elements (none for a null buffer) and the
// size from element 0 of the size array, clamped to the buffer's length; afterwards the size
// C wrote is stored back as it is and the elements are copied back.
template <class Array, class C>
class BufferOut {
 public:
  BufferOut(JNIEnv* env, Array buffer, jintArray sizeArray) : env_(env), sizeArray_(sizeArray), elements_(env) {
    if (!hasFirstElement(env, sizeArray)) {
      status_ = InvalidParameter;
      return;
    }
    env->GetIntArrayRegion(sizeArray, 0, 1, &size_);
    if (buffer == nullptr) return;
    const jsize length = env->GetArrayLength(buffer);
    if (size_ > length) size_ = length;
    if (!elements_.take(buffer)) status_ = MemoryError;
  }
  int status() const { return status_; }
  C* data() const { return reinterpret_cast<C*>(elements_.get()); }
  int* size() { return &size_; }
  void commit(int) {
    env_->SetIntArrayRegion(sizeArray_, 0, 1, &size_);
    elements_.release();
  }

 private:
  JNIEnv* env_;
  jintArray sizeArray_;
  Elements<Array> elements_;
  jint size_ = -1;
  int status_ = Success;
};

// Bytes in: a null array gives a null pointer and length 0.
class BytesIn {
 public:
  BytesIn(JNIEnv* env, jbyteArray array);
  int status() const { return status_; }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(elements_.get()); }
  int length() const { return length_; }
  void commit(int) { elements_.release(); }

 private:
  Elements<jbyteArray> elements_;
  int length_ = 0;
  int status_ = Success;
};

// A Java string as standard UTF-8: unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(const jchar* characters, jsize length);

// Text in: a null string gives a null pointer.
class TextIn {
 public:
  TextIn(JNIEnv* env, jstring text);
  int status() const { return status_; }
  const char* get() const { return present_ ? text_.c_str() : nullptr; }
  void commit(int) {}

 private:
  std::string text_;
  bool present_ = false;
  int status_ = Success;
};

// The record writers of the converters, one per record.
void writeRecord(JNIEnv* env, jobject object, const korvTavroVerificationResult& record);
void writeRecord(JNIEnv* env, jobject object, const korvTavroLibVersion& record);

// A record out: a zero-filled local record, copied into the Java object's fields only after
// a status of 0 (and not while a Java exception is pending). A null object is refused.
template <class Record>
class RecordOut {
 public:
  RecordOut(JNIEnv* env, jobject object) : env_(env), object_(object) {
    if (object_ == nullptr) status_ = InvalidParameter;
  }
  int status() const { return status_; }
  Record* get() { return &record_; }
  void commit(int status) {
    if (status == Success && object_ != nullptr && !env_->ExceptionCheck()) writeRecord(env_, object_, record_);
  }

 private:
  JNIEnv* env_;
  jobject object_;
  Record record_{};
  int status_ = Success;
};

// Initialize: the C export fills a local variable (starting null) whose value is stored into
// element 0 whatever the status; a null or empty array answers InvalidHandle.
template <class CHandle>
jint initializeHandle(JNIEnv* env, jlongArray variable, int (*initialize)(CHandle**)) {
  return guarded([&]() -> int {
    if (!hasFirstElement(env, variable)) return InvalidHandle;
    CHandle* local = nullptr;
    const int status = initialize(&local);
    ArrayTraits<jlongArray>::setFirst(env, variable, handleValue(local));
    return status;
  });
}

// Dispose: runs on a local copy of element 0 and stores the result (null) back; a null or
// empty array has nothing to dispose.
template <class CHandle>
jint disposeHandle(JNIEnv* env, jlongArray variable, int (*dispose)(CHandle**)) {
  return guarded([&]() -> int {
    if (!hasFirstElement(env, variable)) return Success;
    jlong value = 0;
    env->GetLongArrayRegion(variable, 0, 1, &value);
    CHandle* local = handle<CHandle>(value);
    const int status = dispose(&local);
    ArrayTraits<jlongArray>::setFirst(env, variable, handleValue(local));
    return status;
  });
}

}  // namespace korvTavroJni
