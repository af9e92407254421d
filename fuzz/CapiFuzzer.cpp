// Verifies fuzzed bytes through the C API, then calls the API's text and byte getters with
// sizes the fuzzer picks (no size, no buffer, exact, one short, larger, negative) and stops
// the run when a getter breaks the out-parameter rules: the allowed statuses, -1 with the
// needed size and nothing copied, a zero-terminated text whose length is the size written
// back, a byte count written back in every case, the same bytes on a second call. Every
// caller buffer is a heap block of exactly the size passed, so a write past it shows.
//
// Input: byte 0 picks how the rest is verified (bits 0-1: bytes without a manifest, bytes
// with one of two local manifests, or text); then kCalls pairs of bytes, each a getter and a
// size choice with an argument (language, index, field); the remaining bytes are the seal.
// Signature and governance checks are off and the resource callback refuses every fetch.
#include "fuzz/KitWorld.h"
#include "korvTavro.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t kCalls = 12;
constexpr size_t kHeader = 1 + 2 * kCalls;
constexpr unsigned char kCanary = 0xA5;

[[noreturn]] void broken(const char* getter, const char* rule, int status, int size) {
  std::fprintf(stderr, "out-parameter rule broken by %s: %s (status %d, size %d)\n", getter, rule, status, size);
  std::abort();
}

bool allowedStatus(int status) {
  return status == 0 || status == -1 || status == -2 || (status <= -8001 && status >= -8034);
}

void expectAllowed(const char* getter, int status) {
  if (!allowedStatus(status)) broken(getter, "status outside 0, -1, -2, -8001..-8034", status, 0);
}

// A caller's buffer: exactly `bytes` bytes on the heap (none for 0), filled with the canary.
class HeapBuffer {
 public:
  explicit HeapBuffer(size_t bytes) : bytes_(bytes), data_(static_cast<unsigned char*>(std::malloc(bytes))) {
    if (data_ != nullptr && bytes != 0) std::memset(data_, kCanary, bytes);
  }
  ~HeapBuffer() { std::free(data_); }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;

  unsigned char* data() const { return data_; }
  // True when no byte from `from` on was written.
  bool untouchedFrom(size_t from) const {
    for (size_t i = from; i < bytes_ && data_ != nullptr; ++i) {
      if (data_[i] != kCanary) return false;
    }
    return true;
  }

 private:
  size_t bytes_;
  unsigned char* data_;
};

// How a call passes its size.
enum class SizeChoice { NullSize, NullBufferZero, NullBufferLarge, Exact, OneShort, Larger, Negative };
constexpr int kSizeChoices = 7;

// What the getter hands out: a plain text, a text built in two calls (kept after copying, or
// emptied), or an array of elements of the given width.
enum class Kind { Text, BuiltKept, BuiltEmptied, Array };

struct Getter {
  const char* name;
  Kind kind;
  size_t elementSize;                     // Array only
  std::function<int(void*, int*)> call;  // buffer, size
};

Getter text(const char* name, std::function<int(char*, int*)> call, Kind kind = Kind::Text) {
  return {name, kind, 1, [call](void* buffer, int* size) { return call(static_cast<char*>(buffer), size); }};
}

template <class T>
Getter array(const char* name, std::function<int(T*, int*)> call) {
  return {name, Kind::Array, sizeof(T), [call](void* buffer, int* size) { return call(static_cast<T*>(buffer), size); }};
}

int sizeArgument(SizeChoice choice, int needed, int argument) {
  switch (choice) {
    case SizeChoice::NullBufferLarge: return argument % 2 == 0 ? INT_MAX : needed + 1 + argument * 97;
    case SizeChoice::Exact: return needed;
    case SizeChoice::OneShort: return needed - 1;
    case SizeChoice::Larger: return needed + 1 + argument % 16;
    case SizeChoice::Negative: return argument % 2 == 0 ? -1 : INT_MIN;
    default: return 0;
  }
}

// A successful copy into `buffer` of `given` units: checks the written-back size and the
// terminator, and that nothing past the copied bytes changed; returns the bytes handed out.
std::string checkCopy(const Getter& getter, const HeapBuffer& buffer, int status, int size, int needed) {
  if (getter.kind == Kind::Array) {
    if (status != 0 || size != needed) broken(getter.name, "an array that fits: 0 and the count", status, size);
    const size_t bytes = static_cast<size_t>(needed) * getter.elementSize;
    if (!buffer.untouchedFrom(bytes)) broken(getter.name, "bytes written past the count", status, size);
    return needed == 0 ? std::string() : std::string(reinterpret_cast<const char*>(buffer.data()), bytes);
  }
  if (status != 0 || size != needed - 1) broken(getter.name, "a text that fits: 0 and its length", status, size);
  if (buffer.data()[size] != '\0') broken(getter.name, "a text that fits ends in a zero", status, size);
  if (!buffer.untouchedFrom(static_cast<size_t>(needed))) broken(getter.name, "bytes written past the zero", status, size);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(size));
}

// The size the getter needs, from a call without a buffer and with a size of 0: the text
// length plus one, or the element count. False when the getter failed before its output.
bool askNeeded(const Getter& getter, int& needed, int& failure) {
  int size = 0;
  const int status = getter.call(nullptr, &size);
  expectAllowed(getter.name, status);
  failure = status;
  if (getter.kind == Kind::Array) {
    if (status == 0 && size != 0) broken(getter.name, "an array answered 0 without a buffer", status, size);
    if (status == -1 && size <= 0) broken(getter.name, "-1 with a count below 1", status, size);
    needed = size;
    return status == 0 || status == -1;
  }
  if (status == 0) broken(getter.name, "a text copied into no buffer", status, size);
  if (status == -1 && size <= 0) broken(getter.name, "-1 with a size below 1", status, size);
  needed = size;
  return status == -1;
}

// KORV_FUZZ_TRACE set: each getter call and its first answer go to stderr, to read a seed.
bool tracing() {
  static const bool on = std::getenv("KORV_FUZZ_TRACE") != nullptr;
  return on;
}

void exercise(const Getter& getter, SizeChoice choice, int argument) {
  int needed = 0;
  int failure = 0;
  const bool answered = askNeeded(getter, needed, failure);
  if (tracing()) {
    std::fprintf(stderr, "%s, size choice %d, argument %d: %d, needed %d\n", getter.name, static_cast<int>(choice), argument,
                 failure, needed);
  }
  if (!answered) {
    // The getter fails before its output: whatever the size, it answers a status, writes nothing.
    const int given = sizeArgument(choice, 16, argument);
    HeapBuffer buffer(given > 0 && given < 4096 ? static_cast<size_t>(given) * getter.elementSize : 0);
    int size = given;
    const bool noBuffer = choice == SizeChoice::NullBufferZero || choice == SizeChoice::NullBufferLarge;
    expectAllowed(getter.name, getter.call(noBuffer ? nullptr : buffer.data(), choice == SizeChoice::NullSize ? nullptr : &size));
    return;
  }
  const bool isArray = getter.kind == Kind::Array;
  // Built texts build again on every call without a buffer; the needed size must not move.
  const int given = sizeArgument(choice, needed, argument);
  const size_t units = given > 0 && choice != SizeChoice::NullBufferLarge ? static_cast<size_t>(given) : 0;
  HeapBuffer buffer(units * getter.elementSize);
  int size = given;
  std::string first;
  bool copied = false;
  int status = 0;
  switch (choice) {
    case SizeChoice::NullSize:
      status = getter.call(buffer.data(), nullptr);
      expectAllowed(getter.name, status);
      if (status != -8002) broken(getter.name, "a null size pointer gives -8002", status, 0);
      if (!buffer.untouchedFrom(0)) broken(getter.name, "a null size pointer copied", status, 0);
      break;
    case SizeChoice::NullBufferZero:
      size = 0;
      status = getter.call(nullptr, &size);
      expectAllowed(getter.name, status);
      if (isArray && needed == 0) {
        if (status != 0 || size != 0) broken(getter.name, "an empty array answers 0 and 0", status, size);
      } else if (status != -1 || size != needed) {
        broken(getter.name, "size 0: -1 and the needed size", status, size);
      }
      break;
    case SizeChoice::NullBufferLarge:
      status = getter.call(nullptr, &size);
      expectAllowed(getter.name, status);
      if (isArray) {
        if (status != (needed == 0 ? 0 : -8002) || size != needed) {
          broken(getter.name, "no buffer, large size: -8002 (0 when empty) and the count", status, size);
        }
      } else if (status != -8002 || size != needed - 1) {
        broken(getter.name, "no buffer, large size: -8002 and the length", status, size);
      }
      break;
    case SizeChoice::Exact:
    case SizeChoice::Larger:
      status = getter.call(buffer.data(), &size);
      expectAllowed(getter.name, status);
      first = checkCopy(getter, buffer, status, size, needed);
      copied = true;
      break;
    case SizeChoice::OneShort:
    case SizeChoice::Negative:
      status = getter.call(buffer.data(), &size);
      expectAllowed(getter.name, status);
      if (status != -1 || size != needed) broken(getter.name, "too small: -1 and the needed size", status, size);
      if (!buffer.untouchedFrom(0)) broken(getter.name, "too small, yet bytes were copied", status, size);
      break;
  }
  if (copied && getter.kind == Kind::BuiltEmptied) {
    // The kept text went with the copy: a copy without building again hands out an empty text.
    HeapBuffer one(1);
    int oneSize = 1;
    const int again = getter.call(one.data(), &oneSize);
    if (again != 0 || oneSize != 0 || one.data()[0] != '\0') broken(getter.name, "the kept text is emptied by its copy", again, oneSize);
  }
  // A second call with the needed size succeeds with the same bytes.
  if (getter.kind == Kind::BuiltEmptied) {
    int rebuilt = 0;
    if (!askNeeded(getter, rebuilt, failure) || rebuilt != needed) broken(getter.name, "building again gives another size", failure, rebuilt);
  }
  HeapBuffer exact(static_cast<size_t>(needed) * getter.elementSize);
  size = needed;
  status = getter.call(exact.data(), &size);
  expectAllowed(getter.name, status);
  const std::string second = checkCopy(getter, exact, status, size, needed);
  if (copied && second != first) broken(getter.name, "a second call gives other bytes", status, size);
}

// A text read for the fuzzer's own use (a key, a log message); empty when the getter fails.
std::string readText(const std::function<int(char*, int*)>& call) {
  int size = 0;
  if (call(nullptr, &size) != -1 || size <= 0) return std::string();
  HeapBuffer buffer(static_cast<size_t>(size));
  char* data = reinterpret_cast<char*>(buffer.data());
  if (call(data, &size) != 0) return std::string();
  return std::string(data, static_cast<size_t>(size));
}

const char* const kLanguages[] = {"fr", "en", "", "de", nullptr, "FR", "en-GB-oxendict-very-long-tag"};
const char* const kIndentations[] = {"", "  ", "\t", nullptr};
const char* const kManifestIds[] = {"00a1b2", "c0de", "xyz", "", nullptr, "1fffff", "2a", "150"};
const char* const kAgencies[] = {"FRA", "", nullptr, "FRA2", "AGCY", "OPEN"};

template <size_t N>
const char* pick(const char* const (&choices)[N], int argument) {
  return choices[static_cast<size_t>(argument) % N];
}

// Every handle the run opened, disposed at its end.
struct Handles {
  korvTavro* seal = nullptr;
  korvTavroLog* log = nullptr;
  korvTavroLogItem* item = nullptr;
  korvTavroManifest* manifest = nullptr;
  korvTavroStringArray* strings = nullptr;
  korvTavroDateTime* date = nullptr;
  korvTavroDateTimeArray* dates = nullptr;
  korvTavroExtension* extension = nullptr;
  korvTavroCertificateInformation* certificate = nullptr;
  korvTavroUserAuthentication* authentication = nullptr;
  korvTavroLotl* lotl = nullptr;
  korvTavroBarcodeReader* reader = nullptr;
  korvTavroDecryptionArgs* decryption = nullptr;
  std::vector<korvTavroField*> fields;

  Handles() {
    korvTavro_Initialize(&seal);
    korvTavroLog_Initialize(&log);
    korvTavroLogItem_Initialize(&item);
    korvTavroManifest_Initialize(&manifest);
    korvTavroStringArray_Initialize(&strings);
    korvTavroDateTime_Initialize(&date);
    korvTavroDateTimeArray_Initialize(&dates);
    korvTavroExtension_Initialize(&extension);
    korvTavroCertificateInformation_Initialize(&certificate);
    korvTavroUserAuthentication_Initialize(&authentication);
    korvTavroLotl_Initialize(&lotl);
    korvTavroBarcodeReader_Initialize(&reader);
    korvTavroDecryptionArgs_Initialize(&decryption);
  }
  ~Handles() {
    for (korvTavroField*& field : fields) korvTavroField_Dispose(&field);
    korvTavroDecryptionArgs_Dispose(&decryption);
    korvTavroBarcodeReader_Dispose(&reader);
    korvTavroLotl_Dispose(&lotl);
    korvTavroUserAuthentication_Dispose(&authentication);
    korvTavroCertificateInformation_Dispose(&certificate);
    korvTavroExtension_Dispose(&extension);
    korvTavroDateTimeArray_Dispose(&dates);
    korvTavroDateTime_Dispose(&date);
    korvTavroStringArray_Dispose(&strings);
    korvTavroManifest_Dispose(&manifest);
    korvTavroLogItem_Dispose(&item);
    korvTavroLog_Dispose(&log);
    korvTavro_Dispose(&seal);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;

  korvTavroField* newField() {
    fields.push_back(nullptr);
    korvTavroField_Initialize(&fields.back());
    return fields.back();
  }
};

constexpr size_t kMaxFields = 48;

// Collects the payload tree's fields (objects by key, object arrays by index) through the API.
void collectFields(Handles& handles, korvTavroField* field, int depth) {
  if (depth > 8 || handles.fields.size() >= kMaxFields) return;
  int type = 0;
  if (korvTavroField_GetFieldType(field, &type) != 0) return;
  if (type == 9) {
    korvTavroStringArray* keys = nullptr;
    korvTavroStringArray_Initialize(&keys);
    int count = 0;
    if (korvTavroField_GetKeys(field, keys) == 0 && korvTavroStringArray_GetCount(keys, &count) == 0) {
      for (int i = 0; i < count && handles.fields.size() < kMaxFields; ++i) {
        const std::string key = readText([&](char* b, int* s) { return korvTavroStringArray_Get(keys, i, b, s); });
        korvTavroField* child = handles.newField();
        if (korvTavroField_Get(field, key.c_str(), child) == 0) collectFields(handles, child, depth + 1);
      }
    }
    korvTavroStringArray_Dispose(&keys);
  } else if (type == 17) {
    int count = 0;
    if (korvTavroField_GetCount(field, &count) != 0) return;
    for (int i = 0; i < count && handles.fields.size() < kMaxFields; ++i) {
      korvTavroField* child = handles.newField();
      if (korvTavroField_GetObjectAtIndex(field, i, child) == 0) collectFields(handles, child, depth + 1);
    }
  }
}

korvTavroField* fieldOf(Handles& handles, int argument) {
  if (handles.fields.empty()) return nullptr;
  return handles.fields[static_cast<size_t>(argument) % handles.fields.size()];
}

// A getter bound to its leading arguments, named after the export: a text, a text built in
// two calls, or an array of T. A null handle among the arguments is the export's own -8001.
#define KORV_TEXT(fn, ...) text(#fn, [=](char* b, int* s) { return fn(__VA_ARGS__, b, s); })
#define KORV_BUILT(kind, fn, ...) text(#fn, [=](char* b, int* s) { return fn(__VA_ARGS__, b, s); }, kind)
#define KORV_ARRAY(T, fn, ...) array<T>(#fn, [=](T* b, int* s) { return fn(__VA_ARGS__, b, s); })

// The getter the fuzzer picked, bound to the run's handles; its argument picks a language, an
// index or a field. Object look-ups it needs are made here, their statuses checked too.
Getter getterFor(int index, int argument, Handles& h, const std::vector<unsigned char>& input) {
  korvTavro* seal = h.seal;
  korvTavroLog* log = h.log;
  korvTavroLogItem* item = h.item;
  korvTavroStringArray* strings = h.strings;
  korvTavroDateTime* date = h.date;
  korvTavroExtension* extension = h.extension;
  korvTavroManifest* manifest = h.manifest;
  korvTavroUserAuthentication* authentication = h.authentication;
  korvTavroCertificateInformation* certificate = h.certificate;
  korvTavroLotl* lotl = h.lotl;
  korvTavroBarcodeReader* reader = h.reader;
  korvTavroDecryptionArgs* decryption = h.decryption;
  const char* language = pick(kLanguages, argument);
  const char* indentation = pick(kIndentations, argument);
  const bool debug = argument % 2 == 1;
  const int element = argument % 4;
  korvTavroField* field = fieldOf(h, argument);
  const unsigned char* data = input.data();
  const int length = static_cast<int>(input.size());
  switch (index) {
    case 0: return KORV_TEXT(korvTavro_GetDocumentType, seal);
    case 1: return KORV_TEXT(korvTavro_GetDocumentScope, seal);
    case 2: return KORV_TEXT(korvTavro_GetDocumentIssuingCountry, seal);
    case 3: return KORV_TEXT(korvTavro_GetCertificateAuthorityReference, seal);
    case 4: return KORV_TEXT(korvTavro_GetCertificateIdentifier, seal);
    case 5: return KORV_TEXT(korvTavro_GetLotlUrl, seal);
    case 6: return KORV_TEXT(korvTavro_GetTslUrl, seal);
    case 7: return KORV_TEXT(korvTavro_GetManifestUrl, seal);
    case 8: return KORV_TEXT(korvTavro_GetIssuingAgencyCode, seal);
    case 9: return KORV_TEXT(korvTavro_GetPrefix, seal);
    case 10: return KORV_TEXT(korvTavro_GetDocumentName, seal, language);
    case 11: return KORV_TEXT(korvTavro_GetDocumentDescription, seal, language);
    case 12:
      if (argument % 4 == 0) expectAllowed("korvTavro_BuildHtmlView", korvTavro_BuildHtmlView(seal, language, argument % 8 == 0));
      return KORV_TEXT(korvTavro_GetHtmlView, seal);
    case 13: return KORV_ARRAY(unsigned char, korvTavro_GetData, seal);
    case 14: return KORV_BUILT(Kind::BuiltKept, korvTavro_BuildVdsAsJson, seal, indentation);
    case 15: return KORV_BUILT(Kind::BuiltKept, korvTavro_BuildVdsAsXml, seal, language);
    case 16: return KORV_BUILT(Kind::BuiltEmptied, korvTavroLog_ExportToJson, log, indentation, debug);
    case 17: return KORV_BUILT(Kind::BuiltEmptied, korvTavroLog_ExportToHtml, log, debug);
    case 18: {
      int count = 0;
      korvTavroLog_GetCount(h.log, &count);
      // One index past the end now and then: the copy fails and the message is the old one.
      expectAllowed("korvTavroLog_Get", korvTavroLog_Get(h.log, count == 0 ? 0 : argument % (count + 1), h.item));
      return KORV_TEXT(korvTavroLogItem_GetMessage, item);
    }
    case 19: return KORV_TEXT(korvTavroField_GetName, field);
    case 20: return KORV_TEXT(korvTavroField_GetValueAsString, field);
    case 21: return KORV_ARRAY(unsigned char, korvTavroField_GetValueAsBinary, field);
    case 22: return KORV_ARRAY(unsigned char, korvTavroField_GetBinaryAtIndex, field, element);
    case 23: return KORV_TEXT(korvTavroField_GetLocalizedLabel, field, language);
    case 24: return KORV_TEXT(korvTavroField_GetLocalizedValue, field, language);
    case 25: return KORV_ARRAY(long long, korvTavroField_GetValueAsIntegerArray, field);
    case 26: return KORV_ARRAY(bool, korvTavroField_GetValueAsBooleanArray, field);
    case 27: return KORV_ARRAY(float, korvTavroField_GetValueAsFloatArray, field);
    case 28: return KORV_ARRAY(long long, korvTavroField_GetValueAsTimestampArray, field);
    case 29: {
      // A list of texts: the field's keys or string values, or the seal's languages.
      int status = -2;
      if (argument % 3 == 0) {
        status = korvTavro_GetSupportedLanguages(seal, h.strings);
      } else if (field != nullptr) {
        status = argument % 3 == 1 ? korvTavroField_GetKeys(field, h.strings) : korvTavroField_GetValueAsStringArray(field, h.strings);
      }
      expectAllowed("text list", status);
      return KORV_TEXT(korvTavroStringArray_Get, strings, argument % 5);
    }
    case 30: {
      // A date: the seal's, or a field's value.
      int status = -2;
      switch (argument % 6) {
        case 0: status = korvTavro_GetDocumentIssuingDate(seal, h.date); break;
        case 1: status = korvTavro_GetSignatureDate(seal, h.date); break;
        case 2: status = korvTavro_GetExpirationDate(seal, h.date); break;
        case 3: if (field != nullptr) status = korvTavroField_GetValueAsDate(field, h.date); break;
        case 4: if (field != nullptr) status = korvTavroField_GetValueAsTime(field, h.date); break;
        default:
          if (field != nullptr && korvTavroField_GetValueAsDateTimeArray(field, h.dates) == 0) {
            status = korvTavroDateTimeArray_Get(h.dates, argument % 3, h.date);
          }
      }
      expectAllowed("date", status);
      return KORV_TEXT(korvTavroDateTime_ToString, date);
    }
    case 31: {
      if (field != nullptr) expectAllowed("korvTavroField_GetFieldExtension", korvTavroField_GetFieldExtension(field, h.extension));
      if (argument % 2 == 0) return KORV_TEXT(korvTavroExtension_GetName, extension);
      korvTavroStringArray* keys = nullptr;
      korvTavroStringArray_Initialize(&keys);
      korvTavroExtension_GetKeys(h.extension, keys);
      const std::string key = readText([&](char* b, int* s) { return korvTavroStringArray_Get(keys, argument % 3, b, s); });
      korvTavroStringArray_Dispose(&keys);
      return KORV_TEXT(korvTavroExtension_Get, extension, key.c_str());
    }
    case 32:
    case 33:
      expectAllowed("korvTavro_GetManifest", korvTavro_GetManifest(seal, h.manifest));
      if (index == 32) return KORV_TEXT(korvTavroManifest_GetDocumentName, manifest, language);
      return KORV_TEXT(korvTavroManifest_GetDocumentDescription, manifest, language);
    case 34:
      expectAllowed("korvTavro_GetUserAuthentication", korvTavro_GetUserAuthentication(seal, h.authentication));
      if (argument % 2 == 0) return KORV_TEXT(korvTavroUserAuthentication_GetPasswordFieldName, authentication);
      return KORV_TEXT(korvTavroUserAuthentication_GetPasswordHashAlgorithm, authentication);
    case 35:
      expectAllowed("korvTavro_GetCertificateInformation", korvTavro_GetCertificateInformation(seal, h.certificate));
      switch (argument % 5) {
        case 0: return KORV_TEXT(korvTavroCertificateInformation_GetSubjectDistinguishedName, certificate);
        case 1: return KORV_TEXT(korvTavroCertificateInformation_GetSerialNumberString, certificate);
        case 2: return KORV_ARRAY(unsigned char, korvTavroCertificateInformation_GetSerialNumber, certificate);
        case 3: return KORV_ARRAY(unsigned char, korvTavroCertificateInformation_GetData, certificate);
        default: return KORV_ARRAY(unsigned char, korvTavroCertificateInformation_GetPublicKey, certificate);
      }
    case 36: {
      // The auxiliary data's first value (read only behind a checked signature: usually absent).
      korvTavroField* aux = h.newField();
      expectAllowed("korvTavro_GetAuxData", korvTavro_GetAuxData(seal, aux));
      return KORV_TEXT(korvTavroField_GetName, aux);
    }
    case 37: return text("korvTavroLibrary_GetVersion", korvTavroLibrary_GetVersion);
    case 38: return KORV_TEXT(korvTavro_ComputeSha256, data, length);
    case 39: {
      const char* id = pick(kManifestIds, argument);
      const char* agency = pick(kAgencies, argument / 6);
      return KORV_BUILT(Kind::BuiltKept, korvTavroLotl_GetUrl, lotl, data, length, id, agency);
    }
    case 40: return KORV_BUILT(Kind::BuiltKept, korvTavroLotl_GetManifestUrl, lotl, data, length);
    case 41: return KORV_ARRAY(unsigned char, korvTavroBarcodeReader_GetOutputData, reader);
    default: return KORV_TEXT(korvTavroDecryptionArgs_GetFieldName, decryption);
  }
}
constexpr int kGetters = 43;

// Refuses every fetch, after reading the request through its getters. Written in C++ against
// the public header, so clang's function check (in the fuzz build) sees that the library calls
// it through its own type.
int refuseFetch(void* user, korvTavroResourceCallbackArgs* args) {
  int& turn = *static_cast<int*>(user);
  const SizeChoice choice = static_cast<SizeChoice>(turn % kSizeChoices);
  exercise(KORV_TEXT(korvTavroResourceCallbackArgs_GetUri, args), choice, turn);
  exercise(KORV_TEXT(korvTavroResourceCallbackArgs_GetResourceName, args), choice, turn + 1);
  exercise(KORV_ARRAY(unsigned char, korvTavroResourceCallbackArgs_GetOutputData, args), choice, turn);
  exercise(KORV_TEXT(korvTavroResourceCallbackArgs_ComputeSha256, args), choice, turn);
  ++turn;
  return -8005;
}

// Stops the run when a fetch got past the callback to the network.
void expectNoDownload(Handles& h) {
  static const std::string downloadError = "getExternalResource: Download error";
  int count = 0;
  korvTavroLog_GetCount(h.log, &count);
  for (int i = 0; i < count; ++i) {
    if (korvTavroLog_Get(h.log, i, h.item) != 0) continue;
    const std::string message = readText([&](char* b, int* s) { return korvTavroLogItem_GetMessage(h.item, b, s); });
    if (message.compare(0, downloadError.size(), downloadError) == 0) {
      std::fprintf(stderr, "a fetch reached the network: %s\n", message.c_str());
      std::abort();
    }
  }
}

const char* const kManifests[] = {
    nullptr,
    KORV_SOURCE_DIR "/iso22376/tests/data/manifest_iso22376_default_namespace.xml",
    KORV_SOURCE_DIR "/core/tests/data/manifest_payload_fields.xml",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader || size > (1 << 16) + kHeader) return 0;
  korvFuzz::stayOffline();
  const int mode = data[0] & 3;
  const std::vector<unsigned char> input(data + kHeader, data + size);

  Handles h;
  int turn = 0;
  korvTavro_SetExternalResourceCallback(h.seal, &refuseFetch, &turn);
  korvTavro_SetVerifiesSignature(h.seal, false);
  korvTavro_SetVerifiesGovernance(h.seal, false);
  if (mode == 1 || mode == 2) korvTavro_SetManifestUrl(h.seal, kManifests[mode]);
  korvTavroVerificationResult record;
  int status;
  if (mode == 3) {
    // The text ends at its first zero byte, as a caller's text would.
    const std::string sealText(input.begin(), input.end());
    status = korvTavro_VerifyFromString(h.seal, sealText.c_str(), &record);
  } else {
    // An exact-size copy, so that a read past the input shows.
    std::vector<unsigned char> bytes(input);
    status = korvTavro_VerifyFromBuffer(h.seal, bytes.data(), static_cast<int>(bytes.size()), &record);
  }
  expectAllowed("korvTavro_VerifyFromBuffer/String", status);
  if (tracing()) std::fprintf(stderr, "mode %d, verification: %d\n", mode, status);
  korvTavro_GetLog(h.seal, h.log);

  korvTavroField* payload = h.newField();
  if (korvTavro_GetPayload(h.seal, payload) == 0) collectFields(h, payload, 0);

  for (size_t i = 0; i < kCalls; ++i) {
    const int index = data[1 + 2 * i] % kGetters;
    const int choice = data[2 + 2 * i] % kSizeChoices;
    const int argument = data[2 + 2 * i] / kSizeChoices;
    exercise(getterFor(index, argument, h, input), static_cast<SizeChoice>(choice), argument);
  }
  expectNoDownload(h);
  return 0;
}
