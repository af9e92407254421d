// Converters between the Java enumerations and records of eu.korv.tavro and their C values.
// The Java classes are found by name at run time; nothing is cached. A failed look-up (or a
// null constant) leaves a Java exception pending and stops the conversion there.
#pragma once

#include <jni.h>

#include "korvTavro.h"

namespace korvTavroJni {

// The enumerations: Java class name and constants, value by value.
#define KORV_JNI_ENUMERATIONS(X) \
  X(TavroError)                  \
  X(TavroFormat)                 \
  X(FieldType)                   \
  X(ResourceType)                \
  X(BiometricDataType)           \
  X(LogItemType)                 \
  X(UserAuthenticationMethod)    \
  X(VisibilityCondition)         \
  X(FieldExtensionType)

// jniGetE: the int value of a Java constant (getValue()).
// jniSetE: stores the constant of value into the field of object; a value without constant
// stores null.
#define KORV_JNI_DECLARE_ENUMERATION(Name)             \
  int jniGet##Name(JNIEnv* env, jobject constant); \
  void jniSet##Name(JNIEnv* env, int value, jobject object, jfieldID field);
KORV_JNI_ENUMERATIONS(KORV_JNI_DECLARE_ENUMERATION)
#undef KORV_JNI_DECLARE_ENUMERATION

// The records: int fields by name, in the order of the C record.
korvTavroVerificationResult jniGetVerificationResult(JNIEnv* env, jobject object);
void jniSetVerificationResult(JNIEnv* env, jobject object, const korvTavroVerificationResult& record);
korvTavroLibVersion jniGetLibVersion(JNIEnv* env, jobject object);
void jniSetLibVersion(JNIEnv* env, jobject object, const korvTavroLibVersion& record);

}  // namespace korvTavroJni
