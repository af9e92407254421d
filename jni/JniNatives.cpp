// The natives with a shape of their own: callback registration, the seal's dispose (which
// releases its callbacks), verification (which refreshes the callback context first) and the
// error messages.
#include "eu_korv_tavro_Tavro.h"
#include "eu_korv_tavro_TavroError.h"
#include "jni/JniCallbackBridge.h"
#include "jni/JniConvert.h"
#include "korvTavro.h"

using korvTavroJni::guarded;
using korvTavroJni::handle;

namespace {

// Verification record out: the verifying natives accept a null record object (the C export
// does too) and copy nothing while a callback's exception is pending.
void copyVerification(JNIEnv* env, int status, jobject result, const korvTavroVerificationResult& record) {
  if (status == korvTavroJni::Success && result != nullptr && !env->ExceptionCheck()) {
    korvTavroJni::writeRecord(env, result, record);
  }
}

}  // namespace

// Both registering natives only forward. The bridge decides from the Java class's state whether it
// registers a callback or removes one.
JNIEXPORT jint JNICALL Java_eu_korv_tavro_Tavro_nSetExternalResourceCallback(JNIEnv* env, jclass type, jlong seal) {
  return korvTavroJni::registerExternalResourceCallback(env, type, seal);
}

JNIEXPORT jint JNICALL Java_eu_korv_tavro_Tavro_nSetDecryptionCallback(JNIEnv* env, jclass type, jlong seal) {
  return korvTavroJni::registerDecryptionCallback(env, type, seal);
}

// The seal is read before disposal because disposeHandle stores the disposed handle back into
// element 0, and forgetSeal needs the old value.
JNIEXPORT jint JNICALL Java_eu_korv_tavro_Tavro_nDispose(JNIEnv* env, jclass type, jlongArray handle) {
  jlong seal = 0;
  if (handle != nullptr && env->GetArrayLength(handle) > 0) env->GetLongArrayRegion(handle, 0, 1, &seal);
  const jint status = korvTavroJni::disposeHandle(env, handle, korvTavro_Dispose);
  // This runs whatever status dispose returned; a null or empty array, or a zero seal, forgets
  // nothing.
  if (seal != 0) korvTavroJni::forgetSeal(env, type, seal);
  return status;
}

JNIEXPORT jint JNICALL Java_eu_korv_tavro_Tavro_nVerifyFromBuffer(JNIEnv* env, jclass type, jlong seal,
                                                                  jbyteArray data, jobject result) {
  return guarded([&]() -> int {
    // This runs before the arguments are converted, so a callback that the verification starts
    // reaches this class for this seal.
    korvTavroJni::rememberCaller(env, type, seal);
    korvTavroJni::BytesIn dataArg(env, data);
    if (dataArg.status() != 0) return dataArg.status();
    korvTavroVerificationResult record{};
    const int status = korvTavro_VerifyFromBuffer(handle<korvTavro>(seal), dataArg.data(), dataArg.length(), &record);
    // The byte elements are released (mode 0, which copies them back) before the record is written
    // into the Java object.
    dataArg.commit(status);
    copyVerification(env, status, result, record);
    return status;
  });
}

JNIEXPORT jint JNICALL Java_eu_korv_tavro_Tavro_nVerifyFromString(JNIEnv* env, jclass type, jlong seal, jstring text,
                                                                  jobject result) {
  return guarded([&]() -> int {
    korvTavroJni::rememberCaller(env, type, seal);
    korvTavroJni::TextIn textArg(env, text);
    if (textArg.status() != 0) return textArg.status();
    korvTavroVerificationResult record{};
    // A null Java string reaches C as a null pointer, and no characters are held by then, because
    // TextIn has already released them.
    const int status = korvTavro_VerifyFromString(handle<korvTavro>(seal), textArg.get(), &record);
    copyVerification(env, status, result, record);
    return status;
  });
}

JNIEXPORT jstring JNICALL Java_eu_korv_tavro_TavroError_nGetTavroErrorMessage(JNIEnv* env, jclass, jint code) {
  const char* message = korvTavro_GetTavroErrorMessage(code);
  // NewStringUTF reads modified UTF-8; a null message from C gives a null Java string and not an
  // empty one.
  return message == nullptr ? nullptr : env->NewStringUTF(message);
}
