/*
 * Decodes a MessagePack payload against a manifest's field list and builds a tree of Field objects
 * under a root. decode surveys the span, parses it to a flat item list and nests that into
 * MessagePackItem trees. It then matches each top-level item by position with a manifest field.
 * decodMessagePackItem dispatches on the MessagePack type to a handler, which checks that the
 * manifest type fits, adds the child, calls processField and then checks the manifest's
 * constraints. Arrays and objects go through buildContainer, which attaches a container only once
 * it is filled. Compiled patterns are cached in patterns for one decode.
 */
#include "iso22376/payload.h"

#include "iso22376/C40Decoder.h"
#include "iso22376/StatusCodes.h"
#include "iso22376/Utils.h"

#include <re2/re2.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Iso22376 {

namespace {

using re2::RE2;

// Elements of an array field reach the scalar handlers with the array's own manifest field, so
// each scalar check also accepts the array type.
bool hasType(const ManifestField* mfield, FieldType scalar, FieldType array) {
  return mfield->type == scalar || mfield->type == array;
}

// Narrows a double to the field's 32 bits; values beyond the float range become infinities.
float narrowToFloat(double v) {
  // 1e39 becomes +infinity. NaN fails both comparisons and is cast unchanged.
  if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// Bytes of compiled program a manifest pattern may take.
constexpr int64_t kPatternMemory = int64_t{8} << 20;

// A pattern whose compilation failed is kept too, with its error.
std::shared_ptr<const RE2> compilePattern(const std::string& pattern, RE2::Options::Encoding encoding) {
  // Errors are not logged by RE2 itself and the compiled program is capped at kPatternMemory. The
  // result is shared so the cache can hold it.
  RE2::Options options;
  options.set_encoding(encoding);
  options.set_log_errors(false);
  options.set_max_mem(kPatternMemory);
  return std::make_shared<const RE2>(pattern, options);
}

// Code points up to the first zero byte; throws std::range_error for invalid UTF-8.
int codePoints(const std::string& text) {
  std::wstring wide;
  return static_cast<int>(convertUtf8(wide, text.c_str()));
}

// Code points, or bytes for a text that is not UTF-8.
int measure(const std::string& text) {
  // Invalid UTF-8 is measured in bytes, so "\xFF\xFE" counts 2.
  try {
    return codePoints(text);
  } catch (const std::range_error&) {
    return static_cast<int>(text.size());
  }
}

}  // namespace

int Payload::decode(Buffer& buffer, int length, std::vector<std::shared_ptr<ManifestField>>& fields, Field* root) {
  // The pattern cache lives for one decode only.
  if (log == nullptr || manifest == nullptr || root == nullptr) return Status::InvalidParameter;
  patterns.clear();

  // The span is read once without building anything, so that data the manifest does not
  // describe (a wrong item count above all) is refused before any item takes memory.
  BufferMessagePack::Shape shape;
  // A length beyond the bytes left after the cursor is treated as a cut-short span, with no read
  // at all.
  if (length < 0 || length > buffer.size() - buffer.cursor()) {
    shape.parsed = CW_CUT_SHORT;
  } else if (length > 0) {
    shape = BufferMessagePack::survey(buffer.data(buffer.cursor()), length);
  }
  // The survey must stop exactly at the end of the span; trailing or missing bytes fail here.
  if (shape.parsed != CW_END_OF_DATA) {
    return log->addError(Status::DecodingFailed, "decode payload: MessagePack parsing error");
  }
  if (!shape.convertible) {
    return log->addError(Status::DecodingFailed, "decode payload: MessagePack conversion error");
  }
  // A manifest of 3 fields against a payload of 4 top-level items is refused here, before any item
  // is built.
  if (shape.topLevel != fields.size()) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "decode payload: Wrong number of payload data (%d in manifest but %d in payload)",
                               static_cast<int>(fields.size()), static_cast<int>(shape.topLevel));
  }
  std::vector<cwpack_item> flat;
  // The real parse runs only after the survey has accepted the span.
  if (length > 0 && BufferMessagePack::parse(flat, buffer.data(buffer.cursor()), length) != CW_END_OF_DATA) {
    return log->addError(Status::DecodingFailed, "decode payload: MessagePack parsing error");
  }
  std::vector<MessagePackItem> items;
  // Conversion nests the flat items into trees; the count is checked again against the manifest.
  if (BufferMessagePack::convert(flat, items) < 0 || items.size() != fields.size()) {
    return log->addError(Status::DecodingFailed, "decode payload: MessagePack conversion error");
  }
  // Assigning an empty vector releases the flat list's storage, which clear() would keep, before
  // the tree is decoded.
  flat = std::vector<cwpack_item>();
  // Items and manifest fields pair by position, and the first failing item stops the decode.
  for (size_t i = 0; i < items.size(); ++i) {
    const int status = decodMessagePackItem(items[i], fields[i].get(), root);
    if (status != 0) return status;
  }
  // The cursor moves past the payload only when every item has decoded.
  buffer.inc(length);
  log->addInfo("decode payload: success");
  return 0;
}

// Called after each child or container is created and before its constraints are checked; a
// nonzero result aborts the decode. Here it does nothing and succeeds.
int Payload::processField(ManifestField*, Field*) { return 0; }

// A MessagePack timestamp is read as an integer. Maps and the other types are refused.
int Payload::decodMessagePackItem(MessagePackItem& item, ManifestField* mfield, Field* parent) {
  if (log == nullptr || manifest == nullptr || mfield == nullptr || parent == nullptr) {
    return Status::InvalidParameter;
  }
  switch (item.item.type) {
    case CW_NIL:
      return processMessagePackNil(mfield, parent);
    case CW_BOOLEAN:
      return processMessagePackBoolean(item, mfield, parent);
    case CW_POSITIVE_INTEGER:
    case CW_NEGATIVE_INTEGER:
    case CW_TIMESTAMP:
      return processMessagePackInteger(item, mfield, parent);
    case CW_FLOAT:
    case CW_DOUBLE:
      return processMessagePackFloat(item, mfield, parent);
    case CW_STR:
      return processMessagePackString(item, mfield, parent);
    case CW_BIN:
      return processMessagePackBinary(item, mfield, parent);
    case CW_ARRAY:
      return processMessagePackArray(item, mfield, parent);
    default:
      return log->addErrorFormat(Status::DecodingFailed,
                                 "Tavro.decodMessagePackItem: field '%s' type %d is not supported.",
                                 mfield->name.c_str(), static_cast<int>(mfield->type));
  }
}

// A null child means the parent refused to add the field, which is reported as
// DuplicateManifestField under the handler's name.
int Payload::checkAdded(const Field* child, const char* handler, const ManifestField* mfield) {
  if (child != nullptr) return 0;
  return log->addErrorFormat(Status::DuplicateManifestField, "%s: unable to add field '%s' in field map.", handler,
                             mfield->name.c_str());
}

// The child gets the manifest type but no value, and isNull marks it.
int Payload::processMessagePackNil(ManifestField* mfield, Field* parent) {
  if (!mfield->nillable) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "processMessagePackNil: field '%s' is null in payload but not nillable.",
                               mfield->name.c_str());
  }
  Field* child = parent->add(mfield->name);
  if (int status = checkAdded(child, "processMessagePackNil", mfield)) return status;
  child->isNull = true;
  child->type = mfield->type;
  return processField(mfield, child);
}

int Payload::processMessagePackBoolean(MessagePackItem& item, ManifestField* mfield, Field* parent) {
  if (!hasType(mfield, FieldBoolean, FieldBooleanArray)) {
    return log->addErrorFormat(
        Status::DecodingFailed,
        "kTavroErrorDecodingFailed: field '%s' type %d is not a compatibile with boolean messagepack type.",
        mfield->name.c_str(), static_cast<int>(mfield->type));
  }
  Field* child = parent->add(mfield->name, item.item.as.boolean);
  if (int status = checkAdded(child, "processMessagePackBoolean", mfield)) return status;
  return processField(mfield, child);
}

// Only the seconds of a MessagePack timestamp are kept.
int Payload::processMessagePackInteger(MessagePackItem& item, ManifestField* mfield, Field* parent) {
  const char* name = mfield->name.c_str();
  int64_t value = 0;
  if (item.item.type == CW_TIMESTAMP) {
    value = item.item.as.tv_sec;
  } else if (item.item.type == CW_POSITIVE_INTEGER) {
    value = static_cast<int64_t>(item.item.as.u64);  // above the signed range reads as negative
  } else {
    value = item.item.as.i64;
  }

  // The child is added before the bounds are checked, so it stays in the parent when a bound
  // fails.
  if (hasType(mfield, FieldInteger, FieldIntegerArray)) {
    Field* child = parent->add(mfield->name, static_cast<long>(value));
    if (int status = checkAdded(child, "processMessagePackInteger", mfield)) return status;
    if (int status = processField(mfield, child)) return status;
    // The messages print the values through %d, as their low 32 bits.
    long bound = 0;
    // With Min 10 and a value of 7, this reports "7 < 10".
    if (mfield->getConstraintAsInt64(ConstraintMin, bound) && value < bound) {
      return log->addErrorFormat(
          Status::DecodingFailed,
          "processMessagePackInteger: field '%s' not meet 'IntegerConstraints.Min' constraints (%d < %d).", name,
          static_cast<int>(value), static_cast<int>(bound));
    }
    if (mfield->getConstraintAsInt64(ConstraintMax, bound) && value > bound) {
      return log->addErrorFormat(
          Status::DecodingFailed,
          "processMessagePackInteger: field '%s' not meet 'IntegerConstraints.Max' constraints (%d > %d).", name,
          static_cast<int>(value), static_cast<int>(bound));
    }
    return 0;
  }

  // The seconds are converted first, so an invalid date is refused before any child is added.
  if (hasType(mfield, FieldTimestamp, FieldTimestampArray)) {
    DateTime check;
    convertSecondsFromRef2Date(value, check);
    if (!check.isDateValid()) {
      return log->addErrorFormat(Status::DecodingFailed,
                                 "processMessagePackInteger: field '%s' timestamp %lld is out of range.", name,
                                 static_cast<long long>(value));
    }
    Field* child = parent->add_timestamp(mfield->name, static_cast<long>(value));
    if (int status = checkAdded(child, "processMessagePackInteger", mfield)) return status;
    return processField(mfield, child);
  }

  // The value counts days from the manifest's From date; without that constraint, reference keeps
  // the values of a default DateTime.
  if (hasType(mfield, FieldDate, FieldDateArray)) {
    DateTime reference;
    mfield->getConstraintAsDate(ConstraintFrom, reference);
    DateTime date;
    convertDays2Date(value, &date, reference.day, reference.month, reference.year);
    // Year 0 marks a missing date, so a day count landing there is out of range as well.
    if (!date.isDateValid()) {
      return log->addErrorFormat(Status::DecodingFailed,
                                 "processMessagePackInteger: field '%s' day count %lld is out of range.", name,
                                 static_cast<long long>(value));
    }
    Field* child = parent->add(mfield->name, &date, &reference);
    if (int status = checkAdded(child, "processMessagePackInteger", mfield)) return status;
    if (int status = processField(mfield, child)) return status;
    DateTime bound;
    std::string dateText, boundText;
    // A negative day difference puts the date before NotBefore; a positive one puts it after
    // NotAfter.
    if (mfield->getConstraintAsDate(ConstraintNotBefore, bound) && convertDate2Days(date, bound) < 0) {
      return log->addErrorFormat(
          Status::DecodingFailed,
          "processMessagePackInteger: field '%s' not meet 'DateConstraints.NotBefore' constraints ('%s' < '%s').",
          name, date.toCString(dateText), bound.toCString(boundText));
    }
    if (mfield->getConstraintAsDate(ConstraintNotAfter, bound) && convertDate2Days(date, bound) > 0) {
      return log->addErrorFormat(
          Status::DecodingFailed,
          "processMessagePackInteger: field '%s' not meet 'DateConstraints.NotAfter' constraints ('%s' > '%s').",
          name, date.toCString(dateText), bound.toCString(boundText));
    }
    return 0;
  }

  // Reached for any other manifest type, such as a string field that receives an integer.
  return log->addErrorFormat(
      Status::DecodingFailed,
      "processMessagePackInteger: field '%s' type %d is not a compatibile with integer or timestamp messagepack type.",
      name, static_cast<int>(mfield->type));
}

int Payload::processMessagePackFloat(MessagePackItem& item, ManifestField* mfield, Field* parent) {
  const char* name = mfield->name.c_str();
  if (!hasType(mfield, FieldFloat, FieldFloatArray)) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "processMessagePackFloat: field '%s' type %d is not a compatibile with float messagepack type.",
                               name, static_cast<int>(mfield->type));
  }
  // A double is narrowed to 32 bits; a float32 is taken as it is. NaN fails both bound comparisons
  // below.
  const float value = item.item.type == CW_DOUBLE ? narrowToFloat(item.item.as.long_real) : item.item.as.real;
  Field* child = parent->add(mfield->name, value);
  if (int status = checkAdded(child, "processMessagePackFloat", mfield)) return status;
  if (int status = processField(mfield, child)) return status;
  float bound = 0;
  if (mfield->getConstraintAsFloat(ConstraintMin, bound) && value < bound) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "processMessagePackFloat: field '%s' not meet 'FloatConstraints.Min' constraints (%f < %f).",
                               name, static_cast<double>(value), static_cast<double>(bound));
  }
  if (mfield->getConstraintAsFloat(ConstraintMax, bound) && value > bound) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "processMessagePackFloat: field '%s' not meet 'FloatConstraints.Max' constraints (%f > %f).",
                               name, static_cast<double>(value), static_cast<double>(bound));
  }
  return 0;
}

int Payload::processMessagePackString(MessagePackItem& item, ManifestField* mfield, Field* parent) {
  const char* name = mfield->name.c_str();
  if (!hasType(mfield, FieldString, FieldStringArray)) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "processMessagePackString: field '%s' type %d is not a compatibile with string messagepack type.",
                               name, static_cast<int>(mfield->type));
  }
  // data points into the payload bytes, and its length comes from the MessagePack header, not from
  // a terminator.
  const unsigned char* data = static_cast<const unsigned char*>(item.item.as.start);
  const int size = static_cast<int>(item.item.length);
  std::string text;
  // An empty string leaves text empty without reading data.
  if (size > 0) text.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));

  // "C40" is the only encoding accepted; any other name fails the constraint. A C40 text replaces
  // the raw bytes as the value.
  if (const char* encoding = mfield->getConstraintAsString(ConstraintEncoding)) {
    Buffer decoded;
    // A C40 text must be read to its last byte: a partial text would pass for the value.
    if (std::strcmp(encoding, "C40") != 0 || C40_Decode(decoded, data, size) != size) {
      return log->addErrorFormat(Status::DecodingFailed,
                                 "processMessagePackString: field '%s' not meet encoding constraints (%s).", name,
                                 encoding);
    }
    text.clear();
    if (decoded.size() > 0) {
      text.assign(reinterpret_cast<const char*>(decoded.data(0)), static_cast<size_t>(decoded.size()));
    }
  }

  // The child is added before the checks, so it stays in the parent when a check fails.
  Field* child = parent->add(mfield->name, text);
  if (int status = checkAdded(child, "processMessagePackString", mfield)) return status;
  if (int status = processField(mfield, child)) return status;

  // The length and the pattern are both checked, so both errors can be logged before a single
  // DecodingFailed is returned.
  bool ok = checkLength(text, child, mfield);
  const char* pattern = mfield->getConstraintAsString(ConstraintPattern);
  if (pattern != nullptr && !matchPattern(text, pattern, mfield)) {
    log->addErrorFormat(Status::DecodingFailed,
                        "processMessagePackString: field '%s' not meet 'StringConstraints.Pattern' constraints ('%s' / '%s').",
                        name, text.c_str(), pattern);
    ok = false;
  }
  return ok ? 0 : Status::DecodingFailed;
}

// Lengths count code points, so "é", 2 bytes in UTF-8, has length 1. With neither bound set, the
// text is not measured at all.
bool Payload::checkLength(const std::string& text, Field* child, ManifestField* mfield) {
  const char* name = mfield->name.c_str();
  int minLength = 0, maxLength = 0;
  const bool hasMin = mfield->getConstraintAsInt(ConstraintMinLength, minLength);
  const bool hasMax = mfield->getConstraintAsInt(ConstraintMaxLength, maxLength);
  if (!hasMin && !hasMax) return true;

  // A text that is not UTF-8 (a C40 text carrying UTF-16) is measured as the hook converted it.
  int length = 0;
  try {
    length = codePoints(text);
  } catch (const std::range_error&) {
    try {
      length = codePoints(child->text);
    } catch (const std::range_error&) {
      log->addErrorFormat(Status::DecodingFailed,
                          "processMessagePackString: field '%s' is not a valid UTF-8 text, its length is unknown.", name);
      return false;
    }
  }
  bool ok = true;
  if (hasMin && length < minLength) {
    log->addErrorFormat(Status::DecodingFailed,
                        "processMessagePackString: field '%s' not meet 'StringConstraints.MinLength' constraints (%d < %d).",
                        name, length, minLength);
    ok = false;
  }
  if (hasMax && length > maxLength) {
    log->addErrorFormat(Status::DecodingFailed,
                        "processMessagePackString: field '%s' not meet 'StringConstraints.MaxLength' constraints (%d > %d).",
                        name, length, maxLength);
    ok = false;
  }
  return ok;
}

// Refuses texts longer than maxPatternText_ bytes or than the field's MaxLength, and patterns
// longer than maxPatternLength_, before any compilation. Compiled forms are cached by pattern text
// for this decode.
bool Payload::matchPattern(const std::string& text, const std::string& pattern, ManifestField* mfield) {
  auto patternError = [&](const char* what) {
    log->addErrorFormat(Status::DecodingFailed,
                        "processMessagePackString: exception with field '%s' and constraints '%s' : '%s'.",
                        mfield->name.c_str(), pattern.c_str(), what);
    return false;
  };
  int maxLength = 0;
  if (text.size() > static_cast<size_t>(maxPatternText_) ||
      (mfield->getConstraintAsInt(ConstraintMaxLength, maxLength) && measure(text) > maxLength)) {
    return patternError("text too long to be matched");
  }
  if (pattern.size() > static_cast<size_t>(maxPatternLength_)) return patternError("pattern too long to be compiled");

  // The whole text must match, as in an XML schema pattern.
  CompiledPattern& compiled = patterns[pattern];
  // Latin-1 is tried first; when it compiles, the text is matched byte by byte, so a dot matches
  // one byte of a multi-byte character.
  if (!compiled.bytes) compiled.bytes = compilePattern(pattern, RE2::Options::EncodingLatin1);
  if (compiled.bytes->ok()) return RE2::FullMatch(text, *compiled.bytes);
  // The expression failed on bytes: match code points instead.
  if (!compiled.codePoints) compiled.codePoints = compilePattern(pattern, RE2::Options::EncodingUTF8);
  if (!compiled.codePoints->ok()) return patternError(compiled.codePoints->error().c_str());
  // Matching in UTF-8 mode needs valid UTF-8, so an invalid text is reported with the converter's
  // message.
  try {
    codePoints(text);
  } catch (const std::range_error& e) {
    return patternError(e.what());
  }
  return RE2::FullMatch(text, *compiled.codePoints);
}

// Lengths here count bytes. The child is added before the bounds are checked.
int Payload::processMessagePackBinary(MessagePackItem& item, ManifestField* mfield, Field* parent) {
  const char* name = mfield->name.c_str();
  if (!hasType(mfield, FieldBinary, FieldBinaryArray)) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "Tavro.processMessagePackBinary: field '%s' type %d is not a compatibile with binary messagepack type.",
                               name, static_cast<int>(mfield->type));
  }
  const int length = static_cast<int>(item.item.length);
  Field* child = parent->add(mfield->name, static_cast<const unsigned char*>(item.item.as.start), length);
  if (int status = checkAdded(child, "Tavro.processMessagePackBinary", mfield)) return status;
  if (int status = processField(mfield, child)) return status;
  int bound = 0;
  if (mfield->getConstraintAsInt(ConstraintMinLength, bound) && length < bound) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "Tavro.processMessagePackBinaryOnly: field '%s' not meet 'BinaryConstraints.MinLength' constraints (%d < %d).",
                               name, length, bound);
  }
  if (mfield->getConstraintAsInt(ConstraintMaxLength, bound) && length > bound) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "Tavro.processMessagePackBinaryOnly: field '%s' not meet 'BinaryConstraints.MaxLength' constraints (%d < %d).",
                               name, length, bound);
  }
  return 0;
}

// The container is created detached, given to processField, filled, then added to the parent.
// Ownership is released only after the parent has taken it; on any failure the unique_ptr frees it
// with everything filled into it.
template <typename Fill>
int Payload::buildContainer(ManifestField* mfield, Field* parent, FieldType containerType, const char* handler,
                            Fill fill) {
  // Held here until it is complete, so that a failure discards it whole.
  std::unique_ptr<Field> container(parent->createField(mfield->name, containerType));
  if (!container) {
    return log->addErrorFormat(Status::DecodingFailed, "%s: unable to create field '%s'.", handler,
                               mfield->name.c_str());
  }
  if (int status = processField(mfield, container.get())) return status;
  if (int status = fill(container.get())) return status;
  if (int status = checkAdded(parent->add(container.get()), handler, mfield)) return status;
  container.release();
  return 0;
}

int Payload::processMessagePackArray(MessagePackItem& item, ManifestField* mfield, Field* parent) {
  // A manifest type ordered before FieldIntegerArray means the MessagePack array encodes one
  // object, not a list.
  if (mfield->type < FieldIntegerArray) return decodObject(item, mfield, parent, false);

  const char* name = mfield->name.c_str();
  const int count = static_cast<int>(item.items.size());
  int bound = 0;
  // The element count is checked against MinSize and MaxSize before anything is built.
  if (mfield->getConstraintAsInt(ConstraintMinSize, bound) && count < bound) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "Tavro.processMessagePackArray: field '%s' not meet 'ArrayConstraints.MinSize' constraints (%d < %d).",
                               name, count, bound);
  }
  if (mfield->getConstraintAsInt(ConstraintMaxSize, bound) && count > bound) {
    return log->addErrorFormat(Status::DecodingFailed,
                               "Tavro.processMessagePackArray: field '%s' not meet 'ArrayConstraints.MaxSize' constraints (%d < %d).",
                               name, count, bound);
  }

  return buildContainer(mfield, parent, mfield->type, "Tavro.processMessagePackArray", [&](Field* array) {
    for (MessagePackItem& element : item.items) {
      const bool isArray = element.item.type == CW_ARRAY;
      int status = 0;
      // In an object array each element must be an array holding one object. In other arrays
      // elements must be scalars, decoded with the array's own manifest field.
      if (mfield->type == FieldObjectArray) {
        status = isArray ? decodObject(element, mfield, array, false)
                         : log->addErrorFormat(Status::DecodingFailed,
                                               "Tavro.processMessagePackArray: field '%s' item is not a MessagePack array (%d).",
                                               name, element.item.type);
      } else {
        status = !isArray ? decodMessagePackItem(element, mfield, array)
                          : log->addErrorFormat(Status::DecodingFailed,
                                                "Tavro.processMessagePackArray: field '%s' item can't be a MessagePack array (%d).",
                                                name, element.item.type);
      }
      if (status != 0) return status;
    }
    return 0;
  });
}

// The fields of the manifest type pair with items by position. Extra payload items are ignored,
// and fewer items than fields is an error. With intoParent the fields go straight into parent,
// with no container.
int Payload::decodObject(MessagePackItem& item, ManifestField* mfield, Field* parent, bool intoParent) {
  if (log == nullptr || manifest == nullptr || mfield == nullptr || parent == nullptr) {
    return Status::InvalidParameter;
  }
  auto fill = [&](Field* object) {
    // A null result means the manifest declares no type named objectType.
    ManifestFieldList* typeFields = manifest->getType(mfield->objectType.c_str());
    if (typeFields == nullptr) {
      return log->addErrorFormat(Status::DecodingFailed, "Tavro.decodObject: field %s type %s not found in manifest.",
                                 mfield->name.c_str(), mfield->objectType.c_str());
    }
    for (size_t i = 0; i < typeFields->size(); ++i) {
      if (i >= item.items.size()) {
        return log->addErrorFormat(
            Status::DecodingFailed,
            "Tavro.decodObject: inconsistent payload for field %s (%d fields in manifest but %d fields in payload).",
            mfield->name.c_str(), static_cast<int>(typeFields->size()), static_cast<int>(item.items.size()));
      }
      if (int status = decodMessagePackItem(item.items[i], (*typeFields)[i].get(), object)) return status;
    }
    return 0;
  };
  if (intoParent) return fill(parent);
  return buildContainer(mfield, parent, FieldObject, "Tavro.decodObject", fill);
}

}  // namespace Iso22376
