/*
 * Turns a manifest XML document into the Manifest's identification, localized names and
 * descriptions, schema types, and payload and auxiliary-data field lists. load only parses text
 * into xml. parseInformation, parseSchemaTypes and parseSchemaPayload each start again from the
 * root and must run in that order, since an Object field is accepted only when its type is already
 * in types. Each field element's tag selects a FieldDef row, and the row's type decides which
 * constraint children processConstraints copies as text into the field. Errors go to the log,
 * which is created on first use when none was set, and each failing step returns the code it
 * logged.
 */
#include "iso22376/Manifest.h"

#include "iso22376/StatusCodes.h"
#include "iso22376/Utils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Iso22376 {

namespace {

// The element's tag name, compared against "Manifest" and used by loadManifestField as the field's
// type name.
const char* nodeName(const XmlNode& n) { return reinterpret_cast<const char*>(n.node->name); }

// The hexadecimal number the text begins with: leading blanks and a "0x" prefix allowed,
// whatever follows the digits ignored; a sign, no digit or a value above max fails.
bool readHex(const std::string& text, unsigned long max, int& out) {
  const char* p = text.c_str();
  while (isAsciiSpace(*p)) ++p;
  // strtoul would accept a sign and negate the value, so signs are refused before it sees the
  // text.
  if (*p == '-' || *p == '+') return false;
  char* end = nullptr;
  // strtoul sets errno only on failure, so it is cleared first to tell an overflow from an earlier
  // error.
  errno = 0;
  // Base 16 in the C locale, so the process locale has no effect; a leading "0x" is accepted by
  // strtoul.
  unsigned long value = strtoul_l(p, &end, 16, cLocale());
  // Example: "1A" with max 0xFF gives 26, "1FF" with the same max fails, and "zz" fails because no
  // digit is read; out is left unchanged on failure.
  if (end == p || errno == ERANGE || value > max) return false;
  out = static_cast<int>(value);
  return true;
}

const char* textForLanguage(const std::map<std::string, std::string>& texts, const char* lang) {
  // Null only when no text was added in any language.
  if (texts.empty()) return nullptr;
  auto it = lang != nullptr ? texts.find(lang) : texts.end();
  // Falls back to the first key in map order: with texts for en and fr, a request for de returns
  // the en text.
  return (it != texts.end() ? it : texts.begin())->second.c_str();
}

}  // namespace

const std::map<std::string, FieldDef>& Manifest::fieldDefMap_ = fieldDefTable();

const FieldDef& Manifest::getFieldDef(const std::string& name) {
  // One static row stands for every unknown name, so callers always get a reference and test its
  // type for FieldUnknown.
  static const FieldDef unknown{nullptr, FieldUnknown};
  auto it = fieldDefTable().find(name);
  return it == fieldDefTable().end() ? unknown : it->second;
}

const FieldDef& Manifest::getFieldArrayType(FieldType arrayType) {
  static const std::map<FieldType, const char*> elementOf = {
      {FieldIntegerArray, "Integer"}, {FieldBooleanArray, "Boolean"},
      {FieldFloatArray, "Float"},     {FieldStringArray, "String"},
      {FieldBinaryArray, "Binary"},   {FieldDateArray, "Date"},
      {FieldTimestampArray, "Timestamp"},
  };
  auto it = elementOf.find(arrayType);
  // Each scalar array type maps to the row of its element type; every other type falls back to the
  // row named Object.
  return getFieldDef(it == elementOf.end() ? "Object" : it->second);
}

int Manifest::load(unsigned char* bytes, int size) {
  // A null buffer or a negative size fails before the parser is called.
  if (bytes == nullptr || size < 0) return Status::BadInputManifest;
  return xml.load(reinterpret_cast<const char*>(bytes), size) ? 0 : Status::BadInputManifest;
}

int Manifest::load(std::string& text) {
  return xml.load(text) ? 0 : Status::BadInputManifest;
}

// Resets every parsed value and the document; the log pointer and any log made by ensureLog are
// kept.
void Manifest::clear() {
  format = FormatUnknown;
  id = 0;
  version = 0;
  attributes.clear();
  names.clear();
  descriptions.clear();
  payload.clear();
  auxData.clear();
  types.clear();
  languages.clear();
  xml.clear();
}

Log* Manifest::ensureLog() {
  // Makes a private log once when none was set; a log passed later to setLog replaces the pointer
  // while this one stays owned.
  if (log == nullptr) {
    ownLog = std::make_unique<Log>();
    log = ownLog.get();
  }
  return log;
}

int Manifest::loadAndParse(std::string& text) {
  int status = load(text);
  // Each step runs only after the previous one returned 0, so no step works on a document an
  // earlier step rejected.
  if (status == 0) status = parseInformation();
  if (status == 0) status = parseSchemaTypes();
  if (status == 0) status = parseSchemaPayload();
  return status;
}

int Manifest::parseInformation() {
  ensureLog();
  if (xml.empty()) return log->addError(Status::BadInputManifest, "loadManifest: XML parsing error.");
  XmlNode root(xml.root);
  if (std::strcmp(nodeName(root), "Manifest") != 0) {
    return log->addError(Status::BadInputManifest, "loadManifest: Missing 'Manifest' section.");
  }
  // Root attributes are copied first, so they stay even when a later check fails.
  for (const auto& attribute : root.getAttributes(nullptr)) addAttribut(attribute.first, attribute.second);

  // Id and Version must both have content; setId then picks the format from the length of the Id
  // text.
  std::string idText = root.getChild("Id").content();
  if (idText.empty()) return log->addError(Status::BadInputManifest, "loadManifest: Missing 'Manifest.Id' section.");
  std::string versionText = root.getChild("Version").content();
  if (versionText.empty()) {
    return log->addError(Status::BadInputManifest, "loadManifest: Missing 'Manifest.Version' section.");
  }
  if (setId(idText, versionText) == FormatUnknown) {
    return log->addErrorFormat(Status::BadInputManifest,
                               "loadManifest: Wrong manifest format for 'Id/Version' (%s/%s).",
                               idText.c_str(), versionText.c_str());
  }
  log->addInfoFormat("loadManifest: Manifest format found is %s",
                     format == FormatXpZ42_105 ? "XP Z42-105" : "ISO 22385");

  // XP Z42-105 already folds its Version into id, so its separate Revision element fills version
  // instead.
  if (format == FormatXpZ42_105) {
    std::string revision = root.getChild("Revision").content();
    if (revision.empty()) {
      return log->addError(Status::BadInputManifest, "loadManifest: Missing 'Manifest.Revision' section.");
    }
    if (!setVersion(revision)) {
      return log->addErrorFormat(Status::BadInputManifest,
                                 "loadManifest: Wrong value for 'Manifest.Revision' (%s).", revision.c_str());
    }
  }

  XmlNode name = root.getChild("Name");
  if (name.node == nullptr) return log->addError(Status::BadInputManifest, "loadManifest: Missing 'Manifest.Name' section.");
  // Every Value needs a lang attribute; a second Value for the same lang replaces the first text,
  // while languages records both.
  for (XmlNode& value : name.getChilds("Value")) {
    std::string lang = value.getAttribute("lang", nullptr);
    if (lang.empty()) return log->addError(Status::BadInputManifest, "loadManifest: Malformed 'Manifest.Name' section.");
    addName(lang, value.content());
  }
  // A Name element without any Value children is rejected here.
  if (names.empty()) return log->addError(Status::BadInputManifest, "loadManifest: 'Manifest.Name' section is empty.");

  static const char* const kBadDescription = "loadManifest: Missing or malformed 'Manifest.Description' section.";
  XmlNode description = root.getChild("Description");
  if (description.node == nullptr) {
    return log->addError(Status::BadInputManifest, "loadManifest: Missing 'Manifest.Description' section.");
  }
  // Same rules as Name: each Value needs lang, and at least one Value must exist.
  for (XmlNode& value : description.getChilds("Value")) {
    std::string lang = value.getAttribute("lang", nullptr);
    if (lang.empty()) return log->addError(Status::BadInputManifest, kBadDescription);
    addDescription(lang, value.content());
  }
  if (descriptions.empty()) return log->addError(Status::BadInputManifest, kBadDescription);
  return 0;
}

// Every Schema step starts from the root's Schema element; a null node after a logged error.
static XmlNode schemaOf(XmlDoc& xml, Log* log, int& status) {
  XmlNode root(xml.root);
  status = 0;
  // Checks the root again because this step may run without parseInformation, and unlike it also
  // guards against a null root.
  if (root.node == nullptr || std::strcmp(nodeName(root), "Manifest") != 0) {
    status = log->addError(Status::BadInputManifest, "loadManifest: Missing 'Manifest' section.");
    return XmlNode();
  }
  XmlNode schema = root.getChild("Schema");
  if (schema.node == nullptr) {
    // status carries the logged code back; callers return at once when it is non-zero, so the null
    // schema node is never used.
    status = log->addError(Status::BadInputManifest, "loadManifest: Missing 'Manifest.Schema' section.");
  }
  return schema;
}

int Manifest::parseSchemaTypes() {
  int status = 0;
  XmlNode schema = schemaOf(xml, ensureLog(), status);
  if (status != 0) return status;
  XmlNode typesNode = schema.getChild("Types");
  // Types are taken in document order and added only after their own fields parse, so an Object
  // field can name only a type defined above it, never its own type.
  for (XmlNode& type : typesNode.getChilds("Type")) {
    std::string name = type.getAttribute("name", nullptr);
    if (name.empty()) {
      return log->addError(Status::BadInputManifest,
                           "loadManifest: Missing name attribute in 'Manifest.Schema.Types.Type' section.");
    }
    // A second definition could name the first one and so contain itself.
    if (checkType(name)) {
      return log->addErrorFormat(Status::BadInputManifest,
                                 "loadManifest: Type '%s' is defined more than once in 'Manifest.Schema.Types' section.",
                                 name.c_str());
    }
    log->addInfoFormat("Parse manifest Manifest.Schema.Types.Type.Fields section for field '%s'.", name.c_str());
    ManifestFieldList fields;
    // The first type with a failing field stops the loop; the types already added stay in types.
    status = loadManifestField(type, fields);
    if (status != 0) return status;
    addType(name, fields);
  }
  return 0;
}

int Manifest::parseSchemaPayload() {
  int status = 0;
  XmlNode schema = schemaOf(xml, ensureLog(), status);
  if (status != 0) return status;
  XmlNode payloadNode = schema.getChild("Payload");
  if (payloadNode.node == nullptr) {
    return log->addError(Status::BadInputManifest, "loadManifest: Missing 'Manifest.Schema.Payload' section.");
  }
  log->addInfo("Parse manifest Manifest.Schema.Payload.Fields section.");
  status = loadManifestField(payloadNode, payload);
  if (status != 0) return status;
  // A Payload whose Fields section holds no field element is rejected; AuxData is optional and may
  // have no fields.
  if (payload.empty()) {
    return log->addError(Status::BadInputManifest, "loadManifest: Section 'Manifest.Schema.Payload' is empty.");
  }
  XmlNode auxNode = schema.getChild("AuxData");
  if (auxNode.node != nullptr) {
    log->addInfo("Parse manifest Manifest.Schema.AuxData.Fields section.");
    status = loadManifestField(auxNode, auxData);
    if (status != 0) return status;
  }
  return 0;
}

int Manifest::loadManifestField(XmlNode& parent, ManifestFieldList& fields) {
  ensureLog();
  XmlNode fieldsNode = parent.getChild("Fields");
  if (fieldsNode.node == nullptr) {
    return log->addError(Status::BadInputManifest, "loadManifestField: Missing section 'Fields'.");
  }
  // Constraint and extension failures are counted rather than returned, so every field is still
  // read, logged and appended, and the whole list then reports BadInputManifest.
  int failures = 0;
  int index = 0;
  // Every child element of Fields is a field: its tag is the type name, and its name attribute
  // must be unique within this list only.
  for (XmlNode& element : fieldsNode.getChilds(nullptr)) {
    std::string elementName = nodeName(element);
    std::string name = element.getAttribute("name", nullptr);
    if (name.empty()) {
      return log->addErrorFormat(Status::BadInputManifest, "loadManifestField: field '%s' as no name attribute !",
                                 elementName.c_str());
    }
    if (fieldExists(fields, name)) {
      return log->addErrorFormat(Status::DuplicateManifestField, "loadManifestField: field '%s' alreadby exists !",
                                 name.c_str());
    }
    // index counts the fields created for this list, starting at 0.
    std::shared_ptr<ManifestField> field = createField(index++);
    field->name = name;
    const FieldDef& def = getFieldDef(elementName);
    // An unknown tag ends the list at once, unlike a constraint failure.
    if (def.type == FieldUnknown) {
      return log->addErrorFormat(Status::BadInputManifest, "loadManifestField: field '%s' type '%s' is unknown.",
                                 name.c_str(), elementName.c_str());
    }
    field->type = def.type;
    if (processConstraints(element, def, *field) != 0) ++failures;
    if (processExtension(element, def, field.get()) != 0) ++failures;
    fields.push_back(field);
  }
  return failures > 0 ? Status::BadInputManifest : 0;
}

std::shared_ptr<ManifestField> Manifest::createField(int index) { return std::make_shared<ManifestField>(index); }

int Manifest::processConstraints(XmlNode& fieldNode, const FieldDef& def, ManifestField& field) {
  // Without a constraints child, constraints stays a null node, and the read helper below then
  // stores nothing.
  XmlNode constraints = def.constraintsName ? fieldNode.getChild(def.constraintsName) : XmlNode();
  // Nillable can only be switched on here, so the second pass for an array's element type cannot
  // clear a flag set by the first.
  if (!field.nillable) field.nillable = constraints.getChild("Nillable").node != nullptr;

  auto read = [&](ManifestConstraint key, const char* child) {
    // Stored as text only when a constraints element exists; ManifestField's getters treat an
    // empty stored text as absent.
    if (constraints.node != nullptr) field.setConstraints(key, constraints.getChild(child).content());
  };
  switch (def.type) {
    case FieldInteger:
    case FieldFloat:
      read(ConstraintMin, "Min");
      read(ConstraintMax, "Max");
      break;
    case FieldString:
      read(ConstraintMinLength, "MinLength");
      read(ConstraintMaxLength, "MaxLength");
      read(ConstraintPattern, "Pattern");
      read(ConstraintEncoding, "Encoding");
      break;
    case FieldBinary:
      read(ConstraintMinLength, "MinLength");
      read(ConstraintMaxLength, "MaxLength");
      break;
    case FieldDate: {
      XmlNode from = constraints.getChild("From");
      // From always gets a value: the child's text when present, otherwise a fixed default, even
      // when there is no constraints element.
      field.setConstraints(ConstraintFrom, from.node != nullptr ? from.content() : std::string("1900-01-01"));
      read(ConstraintNotBefore, "NotBefore");
      read(ConstraintNotAfter, "NotAfter");
      break;
    }
    case FieldObject: {
      // An Object field carries its schema type as an attribute, which must name a type already
      // loaded into types.
      std::string type = fieldNode.getAttribute("type", nullptr);
      if (type.empty()) {
        return ensureLog()->addErrorFormat(Status::BadInputManifest,
                                   "processConstraints: 'type' attribute is mandatory for object field '%s'",
                                   field.name.c_str());
      }
      field.objectType = type;
      if (!checkType(type)) {
        return ensureLog()->addErrorFormat(Status::BadInputManifest,
                                   "processConstraints: Object field type attribut '%s' is unknown for field '%s'.",
                                   type.c_str(), field.name.c_str());
      }
      break;
    }
    default:
      // Types from FieldIntegerArray upward are treated as arrays. Example: an IntegerArray field
      // reads MinSize and MaxSize, then a second pass with the Integer row reads Min and Max and
      // returns that pass's result.
      if (def.type >= FieldIntegerArray) {
        read(ConstraintMinSize, "MinSize");
        read(ConstraintMaxSize, "MaxSize");
        return processConstraints(fieldNode, getFieldArrayType(def.type), field);
      }
      break;
  }
  return 0;
}

int Manifest::processExtension(XmlNode&, const FieldDef&, ManifestField*) { return 0; }

const char* Manifest::getName(const char* lang) const { return textForLanguage(names, lang); }

const char* Manifest::getDescription(const char* lang) const { return textForLanguage(descriptions, lang); }

ManifestFieldList* Manifest::getType(const char* name) {
  if (name == nullptr) return nullptr;
  // The pointer refers into types and stays valid until that entry is erased or types is cleared.
  auto it = types.find(name);
  return it == types.end() ? nullptr : &it->second;
}

bool Manifest::checkType(const std::string& name) const { return types.count(name) != 0; }

std::shared_ptr<ManifestField> Manifest::getPayloadField(const char* name) const {
  if (name == nullptr) return nullptr;
  // Linear search in payload order; loadManifestField keeps names unique within the list, so at
  // most one field matches.
  for (const auto& field : payload) {
    if (field->name == name) return field;
  }
  return nullptr;
}

bool Manifest::fieldExists(const ManifestFieldList& fields, const std::string& name) const {
  for (const auto& field : fields) {
    if (field->name == name) return true;
  }
  return false;
}

int Manifest::setId(const std::string& idText, const std::string& versionText) {
  // format is reset first, so a failed call leaves FormatUnknown while id and version keep their
  // earlier values.
  format = FormatUnknown;
  int idValue = 0;
  int versionValue = 0;
  // The number of characters in the Id text chooses the format; any other length stays unknown.
  if (idText.size() == 4) {
    // The Version fills the identifier's low byte.
    if (readHex(idText, 0xFFFF, idValue) && readHex(versionText, 0xFF, versionValue)) {
      format = FormatXpZ42_105;
      // Example: Id "1A2B" with Version "03" gives id 0x1A2B03; a Version above FF leaves the
      // format unknown.
      id = (idValue << 8) | versionValue;
    }
  } else if (idText.size() == 6) {
    // Example: Id "00012F" gives id 0x12F, and the Version text is read as hexadecimal into
    // version.
    if (readHex(idText, 0xFFFFFF, idValue) && readHex(versionText, INT_MAX, versionValue)) {
      format = FormatIso22376;
      id = idValue;
      version = versionValue;
    }
  }
  return format;
}

// Revision is hexadecimal too; version is unchanged when the text fails to read.
bool Manifest::setVersion(const std::string& text) { return readHex(text, INT_MAX, version); }

void Manifest::addName(const std::string& lang, const std::string& text) {
  if (lang.empty()) return;
  names[lang] = text;
  // A repeated lang overwrites the text in names but is appended to languages again.
  languages.push_back(lang);
}

void Manifest::addDescription(const std::string& lang, const std::string& text) {
  if (!lang.empty()) descriptions[lang] = text;
}

void Manifest::addAttribut(const std::string& name, const std::string& value) {
  if (!name.empty()) attributes[name] = value;
}

void Manifest::addType(const std::string& name, const ManifestFieldList& fields) {
  // A second call with the same name replaces the list; parseSchemaTypes refuses duplicate names
  // before reaching this.
  if (!name.empty()) types[name] = fields;
}

}  // namespace Iso22376
