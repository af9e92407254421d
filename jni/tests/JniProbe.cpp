// Test-only natives that reach the binding's converters, which no native of the library calls.
#include <jni.h>

#include <string>

#include "jni/JniConverters.h"

using namespace korvTavroJni;

namespace {

// Enumeration names are plain ASCII, so the modified UTF-8 from the runtime compares directly with
// the names the macros spell out.
std::string utf8(JNIEnv* env, jstring text) {
  const char* chars = env->GetStringUTFChars(text, nullptr);
  std::string result = chars == nullptr ? "" : chars;
  if (chars != nullptr) env->ReleaseStringUTFChars(text, chars);
  return result;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_JniTest_nStoreConstant(JNIEnv* env, jclass, jstring enumeration, jint value,
                                                              jobject holder) {
  const std::string name = utf8(env, enumeration);
  // The holder's field is the enumeration name with its first letter lowered, e.g. TavroError
  // becomes a field tavroError of type eu.korv.tavro.TavroError.
  const std::string fieldName = static_cast<char>(name[0] - 'A' + 'a') + name.substr(1);
  const std::string signature = "Leu/korv/tavro/" + name + ";";
  const jclass type = env->GetObjectClass(holder);
  const jfieldID field = env->GetFieldID(type, fieldName.c_str(), signature.c_str());
  // A missing field leaves NoSuchFieldError pending for the Java caller, and nothing is stored.
  if (field == nullptr) return;
#define KORV_PROBE_SET(Name) \
  if (name == #Name) jniSet##Name(env, value, holder, field);
  // This expands to one comparison per enumeration; a name that matches none stores nothing.
  KORV_JNI_ENUMERATIONS(KORV_PROBE_SET)
#undef KORV_PROBE_SET
}

extern "C" JNIEXPORT jint JNICALL Java_JniTest_nConstantValue(JNIEnv* env, jclass, jstring enumeration,
                                                              jobject constant) {
  const std::string name = utf8(env, enumeration);
#define KORV_PROBE_GET(Name) \
  if (name == #Name) return jniGet##Name(env, constant);
  // A name that matches no enumeration falls through to the answer -1.
  KORV_JNI_ENUMERATIONS(KORV_PROBE_GET)
#undef KORV_PROBE_GET
  return -1;
}

extern "C" JNIEXPORT void JNICALL Java_JniTest_nCopyVerificationResult(JNIEnv* env, jclass, jobject from, jobject to) {
  // Reads every listed int field of from into a C record, then writes them all into to.
  jniSetVerificationResult(env, to, jniGetVerificationResult(env, from));
}

extern "C" JNIEXPORT void JNICALL Java_JniTest_nCopyLibVersion(JNIEnv* env, jclass, jobject from, jobject to) {
  jniSetLibVersion(env, to, jniGetLibVersion(env, from));
}
