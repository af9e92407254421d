// Status codes of the object model and the name tables of its enumerations.
#pragma once

#include <cstddef>

#include "iso22376/StatusCodes.h"

namespace korvTavroCpp {

// The same numbers as the seal codec's status codes, under the object model's name.
enum TavroError : int {
#define KORV_TAVRO_ERROR_ENUM(code, name, message) name = Iso22376::Status::name,
  KORV_TAVRO_ERROR_TABLE(KORV_TAVRO_ERROR_ENUM)
#undef KORV_TAVRO_ERROR_ENUM
};

// The remaining enumerations are dense from 0: a row's value is its position,
// and its name is the enumerator's spelling.
#define KORV_TAVRO_FORMAT_TABLE(X) \
  X(Undefined)                     \
  X(VdsAfnorXpZ42_101)             \
  X(VdsAfnorXpZ42_105)             \
  X(VdsIso22376_2023)              \
  X(VdsIso22376WithIso15459Prefix) \
  X(VdsAfnorXpZ42105WithIso15459Prefix)

#define KORV_BIOMETRIC_DATA_TYPE_TABLE(X) \
  X(Undefined)                            \
  X(NoInformationGiven)                   \
  X(MultipleBiometricsUsed)               \
  X(FacialFeatures)                       \
  X(Voice)                                \
  X(Fingerprint)                          \
  X(Iris)                                 \
  X(Retina)                               \
  X(HandGeometry)                         \
  X(SignatureDynamics)                    \
  X(KeystrokeDynamics)                    \
  X(LipMovement)                          \
  X(ThermalFaceImage)                     \
  X(ThermalHandImage)                     \
  X(Gait)                                 \
  X(BodyOdor)                             \
  X(Dna)                                  \
  X(EarShape)                             \
  X(FingerGeometry)                       \
  X(PalmPrint)                            \
  X(VeinPattern)                          \
  X(FootPrint)

#define KORV_LOG_ITEM_TYPE_TABLE(X) \
  X(Undefined)                      \
  X(Information)                    \
  X(Warning)                        \
  X(Error)                          \
  X(Debug)

#define KORV_FIELD_TYPE_TABLE(X) \
  X(Unknown)                     \
  X(Integer)                     \
  X(Boolean)                     \
  X(Float)                       \
  X(String)                      \
  X(Binary)                      \
  X(Date)                        \
  X(Timestamp)                   \
  X(Time)                        \
  X(Object)                      \
  X(IntegerArray)                \
  X(BooleanArray)                \
  X(FloatArray)                  \
  X(StringArray)                 \
  X(BinaryArray)                 \
  X(DateArray)                   \
  X(TimestampArray)              \
  X(ObjectArray)

// Scoped, because the enumerations share names (Undefined) with each other and
// with classes of this namespace (StringArray).
#define KORV_ENUMERATOR(name) name,
enum class TavroFormat : int { KORV_TAVRO_FORMAT_TABLE(KORV_ENUMERATOR) };
enum class BiometricDataType : int { KORV_BIOMETRIC_DATA_TYPE_TABLE(KORV_ENUMERATOR) };
enum class LogItemType : int { KORV_LOG_ITEM_TYPE_TABLE(KORV_ENUMERATOR) };
enum class FieldType : int { KORV_FIELD_TYPE_TABLE(KORV_ENUMERATOR) };
#undef KORV_ENUMERATOR

// The name of value in a dense table of names, or null outside it.
template <std::size_t N>
const char* nameAt(const char* const (&names)[N], int value) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? names[value] : nullptr;
}

// Each look-up returns static text, or null for a value outside its table.
const char* getTavroErrorString(int code);
const char* getTavroErrorMessage(int code);
const char* GetTavroErrorString(int code);
const char* GetTavroErrorMessage(int code);
const char* GetTavroFormatString(int format);
const char* GetBiometricDataTypeString(int type);
const char* GetLogItemTypeString(int type);
const char* GetFieldTypeString(int type);

}  // namespace korvTavroCpp
