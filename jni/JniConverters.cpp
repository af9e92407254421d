/*
 * Implements the enumeration and record converters of the binding. Each enumeration is a table of
 * C values and the names of their Java constants, and each record a table of Java int field names
 * and C members. Every conversion looks its class, fields and methods up under eu/korv/tavro on
 * the call itself and stops at the first failed look-up, leaving that exception pending. The
 * record writers are reached from the argument helpers through the writeRecord overloads at the
 * end.
 */
#include "jni/JniConverters.h"

#include <cstddef>
#include <string>

#include "jni/JniConvert.h"

namespace korvTavroJni {

namespace {

// One C value and the name of the Java static field that holds its enumeration constant.
struct Constant {
  int value;
  const char* name;
};

// setEnumeration searches these tables linearly, and the first entry with the wanted value wins; a
// value that has no entry makes the Java field null.
const Constant tavroErrorConstants[] = {
    {0, "SUCCESS"}, {-1, "INSUFFICIENT_BUFFER"}, {-2, "OBJECT_DOES_NOT_EXIST"}, {-8000, "BASE"},
    {-8001, "INVALID_HANDLE"}, {-8002, "INVALID_PARAMETER"}, {-8003, "EXCEPTION_IN_CALLBACK"},
    {-8004, "JAVA_EXCEPTION"}, {-8005, "RESOURCE_NOT_FOUND"}, {-8006, "MEMORY_ERROR"},
    {-8007, "INTERNAL_ERROR"}, {-8008, "DOWNLOAD_ERROR"}, {-8009, "INVALID_INPUT_FORMAT"},
    {-8010, "BAD_INPUT_LOTL"}, {-8011, "BAD_INPUT_TSL"}, {-8012, "BAD_INPUT_MANIFEST"},
    {-8013, "UNSUPPORTED_AFNOR_XP_Z42_101ID"}, {-8014, "DECODING_FAILED"}, {-8015, "TAVRO_EXPIRED"},
    {-8016, "INVALID_CERTIFICATION_CHAIN"}, {-8017, "INVALID_SIGNATURE"}, {-8018, "AUTHORIZED_USAGE_FAILED"},
    {-8019, "SIGNING_CERTIFICATE_EXPIRED"}, {-8020, "REVOCATION_INFO_VALIDITY_PERIOD"},
    {-8021, "DECRYPTION_ERROR"}, {-8022, "LANGUAGE_NOT_AVAILABLE"}, {-8023, "TAVRO_NOT_DECODED"},
    {-8024, "NOT_SUPPORTED"}, {-8025, "UNABLE_TO_VERIFY_CERTIFICATE_CHAIN"}, {-8026, "NEED_TO_VERIFY"},
    {-8027, "NO_SIGNATURE_FOUND"}, {-8028, "FUNCTION_NOT_IMPLEMENTED"}, {-8029, "NO_CERTIFICATE_FOUND"},
    {-8030, "INTERNAL_SSL_ERROR"}, {-8031, "URL_PARSING_ERROR"}, {-8032, "UNSUPPORTED_DOCUMENT_ISSUING_COUNTRY"},
    {-8033, "WRONG_PREFIX"}, {-8034, "DUPLICATE_MANIFEST_FIELD"}, {-8999, "MINIMUM"}};
const Constant tavroFormatConstants[] = {
    {0, "UNDEFINED"}, {1, "VDS_AFNOR_XP_Z42_101"}, {2, "VDS_AFNOR_XP_Z42_105"}, {3, "VDS_ISO_22376_2023"},
    {4, "VDS_ISO_22376_WITH_ISO_15459_PREFIX"}, {5, "VDS_AFNOR_XP_Z42_105_WITH_ISO_15459_PREFIX"}};
const Constant fieldTypeConstants[] = {
    {0, "UNKNOWN"}, {1, "INTEGER"}, {2, "BOOLEAN"}, {3, "FLOAT"}, {4, "STRING"}, {5, "BINARY"},
    {6, "DATE"}, {7, "TIMESTAMP"}, {8, "TIME"}, {9, "OBJECT"}, {10, "INTEGER_ARRAY"}, {11, "BOOLEAN_ARRAY"},
    {12, "FLOAT_ARRAY"}, {13, "STRING_ARRAY"}, {14, "BINARY_ARRAY"}, {15, "DATE_ARRAY"},
    {16, "TIMESTAMP_ARRAY"}, {17, "OBJECT_ARRAY"}};
const Constant resourceTypeConstants[] = {{0, "UNDEFINED"}, {1, "MANIFEST"}, {2, "CERTIFICATE"}, {3, "TSL"},
                                          {4, "CRL"},       {5, "LOTL"},     {6, "P7S"}};
const Constant biometricDataTypeConstants[] = {
    {0, "UNDEFINED"}, {1, "NO_INFORMATION_GIVEN"}, {2, "MULTIPLE_BIOMETRICS_USED"}, {3, "FACIAL_FEATURES"},
    {4, "VOICE"}, {5, "FINGERPRINT"}, {6, "IRIS"}, {7, "RETINA"}, {8, "HAND_GEOMETRY"},
    {9, "SIGNATURE_DYNAMICS"}, {10, "KEYSTROKE_DYNAMICS"}, {11, "LIP_MOVEMENT"}, {12, "THERMAL_FACE_IMAGE"},
    {13, "THERMAL_HAND_IMAGE"}, {14, "GAIT"}, {15, "BODY_ODOR"}, {16, "DNA"}, {17, "EAR_SHAPE"},
    {18, "FINGER_GEOMETRY"}, {19, "PALM_PRINT"}, {20, "VEIN_PATTERN"}, {21, "FOOT_PRINT"}};
const Constant logItemTypeConstants[] = {
    {0, "UNDEFINED"}, {1, "INFORMATION"}, {2, "WARNING"}, {3, "ERROR"}, {4, "DEBUG"}};
const Constant userAuthenticationMethodConstants[] = {{0, "UNDEFINED"}, {1, "PASSWORD"}, {2, "BIOMETRICS"}};
const Constant visibilityConditionConstants[] = {
    {0, "ALWAYS"}, {1, "SIGNATURE_VALIDATED"}, {2, "NOT_EXPIRED"}, {3, "USER_AUTHENTICATED"}, {4, "NEVER"}};
const Constant fieldExtensionTypeConstants[] = {{0, "NONE"},     {1, "UNKNOWN"},     {2, "IMAGE"},
                                                {3, "PORTRAIT"}, {4, "BIOMETRIC"},   {5, "COMPRESSION"},
                                                {6, "ENCRYPTION"}};

// Every class of the binding sits in the eu/korv/tavro package, e.g. TavroFormat becomes
// eu/korv/tavro/TavroFormat.
std::string classPath(const char* name) { return std::string("eu/korv/tavro/") + name; }

// The class is looked up first, so a missing class leaves its NoClassDefFoundError pending and the
// answer is 0 even when the constant is null.
int enumerationValue(JNIEnv* env, const char* name, jobject constant) {
  const jclass type = env->FindClass(classPath(name).c_str());
  if (type == nullptr) return 0;
  // A null constant has no value; a NullPointerException is left pending and 0 is returned, so the
  // caller must check for the exception to tell this apart from a real 0.
  if (constant == nullptr) {
    env->ThrowNew(env->FindClass("java/lang/NullPointerException"), "no enumeration constant");
    return 0;
  }
  // getValue is looked up on the named enumeration class, not on the constant's own class.
  const jmethodID getValue = env->GetMethodID(type, "getValue", "()I");
  env->DeleteLocalRef(type);
  if (getValue == nullptr) return 0;
  return env->CallIntMethod(constant, getValue);
}

// Stores into field of object the constant whose table entry has the value, or null when none has
// it.
template <std::size_t N>
void setEnumeration(JNIEnv* env, const char* name, const Constant (&constants)[N], int value, jobject object,
                    jfieldID field) {
  const jclass type = env->FindClass(classPath(name).c_str());
  if (type == nullptr) return;
  jobject constant = nullptr;
  for (const Constant& c : constants) {
    if (c.value != value) continue;
    // Example: TavroFormat with value 3 reads the static field VDS_ISO_22376_2023 of type
    // Leu/korv/tavro/TavroFormat;.
    const std::string signature = "L" + classPath(name) + ";";
    const jfieldID constantField = env->GetStaticFieldID(type, c.name, signature.c_str());
    // A table name that the Java class lacks leaves NoSuchFieldError pending, and the field of
    // object keeps its old value.
    if (constantField == nullptr) {
      env->DeleteLocalRef(type);
      return;
    }
    constant = env->GetStaticObjectField(type, constantField);
    break;
  }
  // This line is also reached when no entry matched, and it then clears the field to null.
  env->SetObjectField(object, field, constant);
  if (constant != nullptr) env->DeleteLocalRef(constant);
  env->DeleteLocalRef(type);
}

// Pairs a Java field name with a pointer to an int member, so each listed C member must be an int.
template <class Record>
struct RecordField {
  const char* name;
  int Record::*member;
};

using VR = korvTavroVerificationResult;
// Both reading and writing follow this order; a Java class that lacks one field stops the copy at
// that field.
const RecordField<VR> verificationResultFields[] = {
    {"certificationChainVerified", &VR::certificationChainVerified},
    {"governanceValid", &VR::governanceValid},
    {"lotlGovernanceValid", &VR::lotlGovernanceValid},
    {"tslGovernanceValid", &VR::tslGovernanceValid},
    {"manifestGovernanceValid", &VR::manifestGovernanceValid},
    {"vdsNotExpired", &VR::vdsNotExpired},
    {"vdsSignatureVerified", &VR::vdsSignatureVerified},
    {"caCertificateVerified", &VR::caCertificateVerified},
    {"signingCertificateUsageAuthorized", &VR::signingCertificateUsageAuthorized}};
const RecordField<korvTavroLibVersion> libVersionFields[] = {
    {"major", &korvTavroLibVersion::major},
    {"minor", &korvTavroLibVersion::minor},
    {"build", &korvTavroLibVersion::build}};

// The fields are looked up on the object's runtime class, so a subclass works as well.
template <class Record, std::size_t N>
void writeFields(JNIEnv* env, jobject object, const RecordField<Record> (&fields)[N], const Record& record) {
  const jclass type = env->GetObjectClass(object);
  for (const RecordField<Record>& f : fields) {
    const jfieldID field = env->GetFieldID(type, f.name, "I");
    // A missing field leaves NoSuchFieldError pending; the fields before it are already written
    // and the ones after it are not.
    if (field == nullptr) break;
    env->SetIntField(object, field, record.*f.member);
  }
  env->DeleteLocalRef(type);
}

template <class Record, std::size_t N>
Record readFields(JNIEnv* env, jobject object, const RecordField<Record> (&fields)[N]) {
  // Value-initialised, so the members after a failed look-up stay 0.
  Record record{};
  const jclass type = env->GetObjectClass(object);
  for (const RecordField<Record>& f : fields) {
    const jfieldID field = env->GetFieldID(type, f.name, "I");
    if (field == nullptr) break;
    record.*f.member = env->GetIntField(object, field);
  }
  env->DeleteLocalRef(type);
  return record;
}

}  // namespace

// #Name is both the Java class name and the suffix of the two function names, e.g.
// jniGetTavroError reads eu/korv/tavro/TavroError.
#define KORV_JNI_DEFINE_ENUMERATION(Name, constants)                                      \
  int jniGet##Name(JNIEnv* env, jobject constant) { return enumerationValue(env, #Name, constant); } \
  void jniSet##Name(JNIEnv* env, int value, jobject object, jfieldID field) {             \
    setEnumeration(env, #Name, constants, value, object, field);                          \
  }
KORV_JNI_DEFINE_ENUMERATION(TavroError, tavroErrorConstants)
KORV_JNI_DEFINE_ENUMERATION(TavroFormat, tavroFormatConstants)
KORV_JNI_DEFINE_ENUMERATION(FieldType, fieldTypeConstants)
KORV_JNI_DEFINE_ENUMERATION(ResourceType, resourceTypeConstants)
KORV_JNI_DEFINE_ENUMERATION(BiometricDataType, biometricDataTypeConstants)
KORV_JNI_DEFINE_ENUMERATION(LogItemType, logItemTypeConstants)
KORV_JNI_DEFINE_ENUMERATION(UserAuthenticationMethod, userAuthenticationMethodConstants)
KORV_JNI_DEFINE_ENUMERATION(VisibilityCondition, visibilityConditionConstants)
KORV_JNI_DEFINE_ENUMERATION(FieldExtensionType, fieldExtensionTypeConstants)
#undef KORV_JNI_DEFINE_ENUMERATION

korvTavroVerificationResult jniGetVerificationResult(JNIEnv* env, jobject object) {
  // The record is returned by value; after a failed look-up it is partly zero and an exception is
  // pending.
  return readFields(env, object, verificationResultFields);
}

void jniSetVerificationResult(JNIEnv* env, jobject object, const korvTavroVerificationResult& record) {
  writeFields(env, object, verificationResultFields, record);
}

korvTavroLibVersion jniGetLibVersion(JNIEnv* env, jobject object) {
  return readFields(env, object, libVersionFields);
}

void jniSetLibVersion(JNIEnv* env, jobject object, const korvTavroLibVersion& record) {
  writeFields(env, object, libVersionFields, record);
}

// RecordOut::commit and the verifying natives call these overloads, and the record type picks the
// one used.
void writeRecord(JNIEnv* env, jobject object, const korvTavroVerificationResult& record) {
  jniSetVerificationResult(env, object, record);
}

void writeRecord(JNIEnv* env, jobject object, const korvTavroLibVersion& record) {
  jniSetLibVersion(env, object, record);
}

}  // namespace korvTavroJni
