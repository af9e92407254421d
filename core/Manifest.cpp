/*
 * Loads a seal manifest from bytes, text or a file, then reads its extensions section on top of
 * the core reading. Dictionaries are read before the schema types and payload, and policies and
 * presentation views after them. Each load first clears what an earlier load left, keeping the URL
 * and XML holder, and each step stops at its first error, which is logged with BadInputManifest
 * when a log is set. An extension type counts only when its prefix is bound to a known extension
 * namespace. prefixesInValues reports where the loader would read a type under another binding,
 * and processExtension attaches a field's extension data, labels and dictionary and checks the
 * entries each type requires.
 */
#include "core/Manifest.h"

#include "core/Utils.h"
#include "trust/SignatureVerification.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>

namespace korvTavroCpp {

// Namespace URIs accepted as extension namespaces; an extension type's prefix must be bound to one
// of them.
const char* const ZEMBRA_EXT_LIST[1] = {"https://trust.korvtavro.org/extensions/"};
// The identifier kept with an authorized usage that is given without one.
const char* const kDefaultAuthorizedUsageId = "1.3.6.1.4.1.51528.1.1";

namespace {

// The element's name as libxml2 stores it, without its namespace prefix.
const char* localName(const XmlNode& n) { return reinterpret_cast<const char*>(n.node->name); }

// -1 marks a character that is not a hexadecimal digit.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pairs of hexadecimal digits; blanks may stand between pairs (and around the
// text) but never inside one. Anything else, an odd digit included, fails.
bool parseHexBytes(const char* text, std::vector<unsigned char>& out) {
  std::vector<unsigned char> bytes;
  for (const char* p = text; *p != '\0';) {
    if (Iso22376::isAsciiSpace(*p)) {
      ++p;
      continue;
    }
    const int high = hexValue(p[0]);
    // The second digit is read only when the first is valid. When p[0] is the last character, p[1]
    // is the terminator, which is not a digit, so an odd count fails. For example, "0A 1b" gives
    // bytes 10 and 27, and "0A1" fails.
    const int low = high < 0 ? -1 : hexValue(p[1]);
    if (low < 0) return false;
    bytes.push_back(static_cast<unsigned char>(high << 4 | low));
    p += 2;
  }
  // out is changed only on success.
  out = std::move(bytes);
  return true;
}

const char* const kDictionariesExtension = "DictionariesExtension";
const char* const kPoliciesExtension = "PoliciesExtension";
const char* const kPresentationViewsExtension = "PresentationViewsExtension";
const char* const kLabel = "Label";
const char* const kAbbreviation = "Abbreviation";

// The extension types the loader reads: the document extensions, the field extensions read by
// name and those of the field extension table.
bool loaderReads(const std::string& name) {
  // Names the loader acts on, matched exactly; any other name counts only when the field extension
  // table knows it.
  for (const char* known : {kDictionariesExtension, kPoliciesExtension, kPresentationViewsExtension, kLabel, kAbbreviation})
    if (name == known) return true;
  return TavroManifest::getManifestExtensionByName(name.c_str()) != FieldExtensionType::Unknown;
}

bool isExtensionNamespace(const xmlChar* uri) {
  if (uri == nullptr) return false;
  // URIs are compared byte for byte.
  for (const char* extension : ZEMBRA_EXT_LIST)
    if (xmlStrEqual(uri, BAD_CAST extension)) return true;
  return false;
}

// "p:Name" split at its first colon; false without a colon or with an empty prefix.
bool splitType(const std::string& type, std::string& prefix, std::string& name) {
  const size_t colon = type.find(':');
  // For example, "ext:Label" gives prefix ext and name Label, while "Label" and ":Label" fail.
  if (colon == std::string::npos || colon == 0) return false;
  prefix = type.substr(0, colon);
  name = type.substr(colon + 1);
  return true;
}

bool boundToExtensionNamespace(const xmlNode* element, const std::string& prefix) {
  // Resolves the prefix as seen from this element, so a binding on the element itself or on any
  // ancestor counts.
  const xmlNs* ns = xmlSearchNs(element->doc, const_cast<xmlNode*>(element), BAD_CAST prefix.c_str());
  return ns != nullptr && isExtensionNamespace(ns->href);
}

int logError(Iso22376::Log* log, int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Returns the code either way, so callers can return its result directly; without a log nothing is
// recorded.
int logError(Iso22376::Log* log, int code, const char* fmt, ...) {
  if (log == nullptr) return code;
  va_list args;
  va_start(args, fmt);
  log->add(Iso22376::LogError, code, 0, fmt, args);
  va_end(args);
  return code;
}

}  // namespace

int Manifest::load(unsigned char* bytes, int size) {
  // A null buffer or a negative size refuses the load before anything is cleared.
  if (bytes == nullptr || size < 0) return InvalidParameter;
  // clear(false) keeps the URL and XML holder; the parse below refills the rest.
  clear(false);
  manifestXmlSrc.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  return parse();
}

int Manifest::loadFromString(const char* text) {
  if (text == nullptr) return InvalidParameter;
  clear(false);
  manifestXmlSrc = text;
  return parse();
}

int Manifest::loadFromFile(const char* path) {
  std::string text;
  // An unreadable file gives InvalidParameter and leaves the previous manifest loaded, since clear
  // is not reached.
  if (path == nullptr || !readTextFile(path, text)) return InvalidParameter;
  clear(false);
  manifestXmlSrc = std::move(text);
  return parse();
}

int Manifest::parse() {
  // A failed read leaves no document, so the core reading logs the parsing error.
  if (Iso22376::Manifest::load(manifestXmlSrc) != 0) {
    xml.doc.reset();
    xml.root = nullptr;
  }
  int status = parseInformation();
  if (status != 0) return status;

  XmlNode root(xml.root);
  // Only prefixes declared on the root element are gathered; a default namespace is skipped.
  extensionPrefixes.clear();
  // A default namespace gives no prefix that a type text could carry.
  for (const xmlNs* ns = xml.root->nsDef; ns != nullptr; ns = ns->next)
    if (ns->prefix != nullptr && isExtensionNamespace(ns->href))
      extensionPrefixes.push_back(reinterpret_cast<const char*>(ns->prefix));

  XmlNode extensions = root.getChild("Extensions");
  // Returns the first extension of the given type, or an empty node when none matches. An
  // extension whose prefix is unbound has an empty type and never matches.
  auto extensionOfType = [&](const char* type) {
    for (XmlNode& extension : extensions.getChilds("Extension"))
      if (extensionType(extension.node) == type) return extension;
    return XmlNode();
  };
  if (extensions.node != nullptr) {
    // Dictionaries come before the schema types and payload; findDictionary sees only dictionaries
    // already read.
    XmlNode dictionariesNode = extensionOfType(kDictionariesExtension);
    if (dictionariesNode.node != nullptr && (status = readDictionaries(dictionariesNode)) != 0) return status;
  }
  if ((status = parseSchemaTypes()) != 0) return status;
  if ((status = parseSchemaPayload()) != 0) return status;
  // Without an Extensions element there are no policies or views to read.
  if (extensions.node == nullptr) return 0;

  XmlNode policies = extensionOfType(kPoliciesExtension);
  if (policies.node != nullptr && (status = readPolicies(policies)) != 0) return status;
  XmlNode views = extensionOfType(kPresentationViewsExtension);
  if (views.node != nullptr && (status = readPresentationViews(views)) != 0) return status;
  return 0;
}

int Manifest::readDictionaries(XmlNode& extension) {
  for (XmlNode& dictionary : extension.getChilds("Dictionary")) {
    const std::string name = dictionary.getAttribute("name", nullptr);
    // A missing or empty dictionary name fails the whole load.
    if (name.empty()) return logError(log, BadInputManifest, "Extension ext:Dictionary: 'name' attribute is mandatory");
    Iso22376::LocalizedDictionary table;
    // The dictionary is stored anew after each entry, each copy holding all the entries so far; a
    // dictionary with no entries is never stored.
    for (XmlNode& entry : dictionary.getChilds("Entry")) {
      const std::string key = entry.getAttribute("key", nullptr);
      if (key.empty()) {
        return logError(log, BadInputManifest, "Extension ext:Dictionary: 'key' attribute is mandatory for dictionary entry '%s'",
                    name.c_str());
      }
      for (XmlNode& value : entry.getChilds("Value")) {
        const std::string lang = value.getAttribute("lang", nullptr);
        if (lang.empty()) {
          return logError(log, BadInputManifest,
                      "Extension ext:Dictionary: 'xml:lang' attribute is mandatory for dict '%s' and key '%s'.",
                      name.c_str(), key.c_str());
        }
        if (value.content().empty()) {
          return logError(log, BadInputManifest,
                      "Extension ext:Dictionary: 'value' attribute is mandatory for dictionary '%s' key '%s' lang '%s'",
                      name.c_str(), key.c_str(), lang.c_str());
        }
        // A later Value with the same key and language overwrites the earlier one.
        table[key][lang] = value.content();
      }
      // A new table each time: fields already given the older one keep it unchanged.
      dictionaries[name] = std::make_shared<const Iso22376::LocalizedDictionary>(table);
    }
  }
  return 0;
}

int Manifest::readPolicies(XmlNode& extension) {
  XmlNode usage = extension.getChild("AuthorizedUsage");
  int status = 0;
  // An authorized usage error has already been logged by readAuthorizedUsage and is returned as it
  // is.
  if (usage.node != nullptr && (status = readAuthorizedUsage(usage)) != 0) return status;

  XmlNode validity = extension.getChild("VDSValidityPeriod");
  // readPeriodValueUnit logs its own error; this adds a second line that names the section.
  if (validity.node != nullptr && readPeriodValueUnit(log, validity, validityPeriod) != 0) {
    return logError(log, BadInputManifest, "loadManifest: malformed 'VDSValidityPeriod' section");
  }
  XmlNode revocation = extension.getChild("RevocationInfoValidityPeriod");
  // A revocation period error is returned with only readPeriodValueUnit's message.
  if (revocation.node != nullptr) return readPeriodValueUnit(log, revocation, revocationInfoValidityPeriod);
  return 0;
}

int Manifest::readAuthorizedUsage(XmlNode& usage) {
  XmlNode id = usage.getChild("Id");
  // An Id takes precedence: its hex text is kept with the default usage identifier, and uuid and
  // oid are not read.
  if (id.node != nullptr) {
    if (setAuthorizedUsage(id.content().c_str(), nullptr) != 0) {
      return logError(log, BadInputManifest, "loadManifest: 'ext:Id' of 'ext:AuthorizedUsage' section is not hexadecimal (%s)",
                  id.content().c_str());
    }
    return 0;
  }
  XmlNode uuid = usage.getChild("uuid");
  if (uuid.node == nullptr) {
    return logError(log, BadInputManifest, "loadManifest: 'ext:uuid' not found in 'ext:AuthorizedUsage' section");
  }
  XmlNode oid = usage.getChild("oid");
  if (oid.node == nullptr) {
    return logError(log, BadInputManifest, "loadManifest: 'ext:oid' not found in 'ext:AuthorizedUsage' section");
  }
  // The uuid text is parsed as hex, and the oid text is kept as the usage identifier.
  if (setAuthorizedUsage(uuid.content().c_str(), oid.content().c_str()) != 0) {
    return logError(log, BadInputManifest, "loadManifest: 'ext:uuid' of 'ext:AuthorizedUsage' section is not hexadecimal (%s)",
                uuid.content().c_str());
  }
  return 0;
}

int Manifest::readPresentationViews(XmlNode& extension) {
  // Only the text/html view is read; views of any other mime type are ignored.
  XmlNode view = extension.getChildWithAttribute("View", "mime", "text/html", nullptr);
  if (view.node == nullptr) {
    return logError(log, BadInputManifest, "loadManifest: 'View' not found in 'ext:PresentationViewsExtension' section");
  }
  for (XmlNode& value : view.getChilds("Value")) {
    std::string lang = value.getAttribute("lang", nullptr);
    // A Value without a language is stored under "--"; a later Value of the same language replaces
    // the earlier one.
    addPresentationView(lang, value.content());
  }
  return 0;
}

int readPeriodValueUnit(Iso22376::Log* log, XmlNode& node, Iso22376::Period& period) {
  XmlNode unit = node.getChild("Unit");
  if (unit.node == nullptr) return logError(log, BadInputManifest, "readPeriodValueUnit: section 'ext:Unit' not found");
  XmlNode value = node.getChild("Value");
  if (value.node == nullptr) {
    return logError(log, BadInputManifest, "readPeriodValueUnit: section 'ext:Value' not found");
  }
  // The unit is reset before the count is parsed, so any failure below leaves the unit PeriodNone.
  period.unit = Iso22376::PeriodNone;
  if (!decString2Integer(value.content().c_str(), period.count)) {
    return logError(log, BadInputManifest, "readPeriodValueUnit: section 'ext:Value' decoding error (%s)",
                    value.content().c_str());
  }
  // Unit names must match exactly, in upper case.
  static const std::map<std::string, int> units = {
      {"MINUTES", Iso22376::PeriodMinutes}, {"HOURS", Iso22376::PeriodHours},   {"DAYS", Iso22376::PeriodDays},
      {"WEEKS", Iso22376::PeriodWeeks},     {"MONTHS", Iso22376::PeriodMonths}, {"YEARS", Iso22376::PeriodYears},
  };
  auto it = units.find(unit.content());
  if (it == units.end()) {
    return logError(log, BadInputManifest, "computePeriodValueUnit: section 'ext:Unit' decoding error (%s)",
                    unit.content().c_str());
  }
  period.unit = it->second;
  return 0;
}

int Manifest::setLog(Log* newLog) {
  if (newLog == nullptr) return InvalidParameter;
  // The manifest takes its own reference to the log and also hands the log to the core manifest
  // for its messages.
  newLog->incrementReferenceCount();
  givenLog.reset(newLog);
  Iso22376::Manifest::setLog(newLog);
  return 0;
}

int Manifest::setLog(korvTavroLog* handle) {
  // A handle that fails its check gives InvalidParameter, whatever the check's own status.
  if (Log::checkHandle(handle) != 0) return InvalidParameter;
  return setLog(handle->object);
}

int Manifest::getLog(korvTavroLog* out) const { return storeSharedObject(out, givenLog.get()); }

int Manifest::getSupportedLanguages(korvTavroStringArray* out) const {
  if (StringArray::checkHandle(out) != 0) return InvalidParameter;
  // The caller's array is emptied first, then filled with the language keys of the document names.
  out->object->clear();
  for (const auto& name : names) out->object->add(name.first);
  return 0;
}

int Manifest::getExtensionList(korvTavroExtensionList* out) const {
  return storeSharedObject(out, extensionList.get());
}

void Manifest::clear(bool all) {
  // Core state, extension data and dictionaries are always reset; the URL and XML holder only when
  // all is set.
  Iso22376::Manifest::clear();
  extensionPrefixes.clear();
  presentationViews.clear();
  authorizedUsage.clear();
  validityPeriod = Iso22376::Period();
  revocationInfoValidityPeriod = Iso22376::Period();
  dictionaries.clear();
  extensionList->clear();
  if (all) {
    url.clear();
    xml.clear();
  }
}

int Manifest::getManifestId(int* out) const { return getCodegenApiValue(out, id); }

int Manifest::getManifestVersion(int* out) const { return getCodegenApiValue(out, version); }

int Manifest::documentText(const std::map<std::string, std::string>& texts, const char* who, const char* language,
                           char* buffer, int* size) {
  if (size == nullptr) return InvalidParameter;
  // Having no texts at all logs LanguageNotAvailable; a language missing among existing texts is
  // left to getName or getDescription.
  if (texts.empty()) {
    return logError(log, LanguageNotAvailable, "Tavro.%s: Language '%s' not available", who, language ? language : "");
  }
  // An empty language is passed on as null.
  const char* lang = language != nullptr && *language != '\0' ? language : nullptr;
  // The getter is chosen by comparing the map's address with that of names, so only names or
  // descriptions may be passed.
  const char* text = &texts == &names ? getName(lang) : getDescription(lang);
  return getCodegenApiText(text, std::strlen(text), buffer, size);
}

int Manifest::getDocumentName(const char* language, char* buffer, int* size) {
  return documentText(names, "getDocumentName", language, buffer, size);
}

int Manifest::getDocumentDescription(const char* language, char* buffer, int* size) {
  return documentText(descriptions, "getDocumentDescription", language, buffer, size);
}

// Picks the view for language and may rewrite language to the one the chosen view stands for.
const char* Manifest::getView(std::string& language, int& size) const {
  if (presentationViews.empty()) {
    size = 0;
    return nullptr;
  }
  const std::string* view = nullptr;
  if (!language.empty()) {
    for (const auto& entry : presentationViews) {
      // The first stored key that contains language wins; for example, "fr" matches a key "fr-FR".
      if (entry.first.find(language) != std::string::npos) {
        view = &entry.second;
        break;
      }
    }
  }
  // With no match, the unnamed view is used when there is one, and language becomes the first
  // listed language unless it was already listed. Otherwise the first stored view is used, and
  // language becomes the first listed language whenever any is listed.
  if (view == nullptr) {
    auto unnamed = presentationViews.find("--");
    const bool known = std::find(languages.begin(), languages.end(), language) != languages.end();
    if (unnamed != presentationViews.end()) {
      view = &unnamed->second;
      if (!known && !languages.empty()) language = languages.front();
    } else {
      view = &presentationViews.begin()->second;
      if (!languages.empty()) language = languages.front();
    }
  }
  // The returned text points into presentationViews and lasts only while the views are unchanged.
  size = static_cast<int>(view->size());
  return view->c_str();
}

void Manifest::addPresentationView(const std::string& language, const std::string& view) {
  // "--" is the key for a view without a language, the one getView falls back to.
  presentationViews[language.empty() ? std::string("--") : language] = view;
}

LocalizedDictionaryPtr Manifest::findDictionary(const std::string& name) const {
  auto it = dictionaries.find(name);
  // An unknown name gives a null pointer, which processExtension reports as a missing dictionary.
  return it == dictionaries.end() ? nullptr : it->second;
}

int Manifest::setAuthorizedUsage(const char* hexText, const char* identifier) {
  if (hexText == nullptr) return InvalidParameter;
  // On a parse failure, both the usage bytes and the identifier keep their previous values.
  if (!parseHexBytes(hexText, authorizedUsage)) return BadInputManifest;
  authorizedUsageId = identifier != nullptr ? identifier : kDefaultAuthorizedUsageId;
  return 0;
}

std::string Manifest::extensionType(const xmlNode* extension) {
  XmlNode node(const_cast<xmlNode*>(extension));
  std::string prefix, name;
  // Empty when the type has no usable prefix or its prefix is not bound to an extension namespace,
  // so such an extension matches no known type.
  if (!splitType(node.getAttribute("type", nullptr), prefix, name) || !boundToExtensionNamespace(extension, prefix))
    return std::string();
  return name;
}

std::vector<PrefixInValue> Manifest::prefixesInValues(const xmlNode* root) {
  std::vector<PrefixInValue> values;
  std::vector<const xmlNode*> pending;
  if (root != nullptr) pending.push_back(root);
  // A depth-first walk with an explicit stack that covers every element under root, root included;
  // children are pushed before the node itself is checked.
  while (!pending.empty()) {
    const xmlNode* node = pending.back();
    pending.pop_back();
    for (const xmlNode* child = node->children; child != nullptr; child = child->next)
      if (child->type == XML_ELEMENT_NODE) pending.push_back(child);
    if (std::strcmp(reinterpret_cast<const char*>(node->name), "Extension") != 0) continue;
    // The loader reads attributes by local name, whatever their namespace.
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
      // Matches a type attribute in any namespace, as the loader does; a type without a usable
      // prefix is skipped.
      if (std::strcmp(reinterpret_cast<const char*>(attribute->name), "type") != 0) continue;
      // xmlNodeListGetString returns a new string that is freed here; a null result is taken as an
      // empty type.
      xmlChar* text = xmlNodeListGetString(node->doc, attribute->children, 1);
      const std::string type = text != nullptr ? reinterpret_cast<const char*>(text) : "";
      xmlFree(text);
      PrefixInValue value;
      std::string name;
      if (!splitType(type, value.prefix, name)) continue;
      value.element = node;
      // Flags a type the loader acts on whose prefix does not resolve to an extension namespace at
      // this element.
      value.readUnderAnotherBinding = loaderReads(name) && !boundToExtensionNamespace(node, value.prefix);
      values.push_back(std::move(value));
    }
  }
  return values;
}

std::shared_ptr<Iso22376::ManifestField> Manifest::createField(int index) {
  // Fields are created as the extended manifest field type.
  return std::make_shared<TavroManifest::ManifestField>(index);
}

int Manifest::processExtension(XmlNode& fieldNode, const Iso22376::FieldDef&, Iso22376::ManifestField* field) {
  if (field == nullptr) return InvalidParameter;
  const char* fieldName = field->name.c_str();
  // Each Extension child of the field is handled in order, and the first failing check ends the
  // field with a logged BadInputManifest.
  for (XmlNode& extension : fieldNode.getChilds("Extension")) {
    const std::string type = extensionType(extension.node);
    const char* typeName = type.c_str();
    // The name is set even when the type is empty or unknown, and every child is kept as extension
    // data under its local name.
    field->setExtensionName(typeName);
    std::vector<XmlNode> children = extension.getChilds(nullptr);
    for (XmlNode& child : children) field->addExtensionData(localName(child), child.content().c_str());

    auto missing = [&](const char* key) { return field->getExtensionData(key) == nullptr; };
    if (type == kLabel) {
      for (XmlNode& child : children) {
        // Each child is a label in the language of its lang attribute.
        field->addLocalizedLabels(child.getAttribute("lang", nullptr).c_str(), child.content().c_str());
      }
    } else if (type == kAbbreviation) {
      // The dictionary's name comes from the Dictionary child's text, and the dictionary must
      // already have been read.
      const std::string dictionaryName = extension.getChild("Dictionary").content();
      LocalizedDictionaryPtr dictionary = findDictionary(dictionaryName);
      if (!dictionary) {
        return logError(log, BadInputManifest,
                    "processExtension: Extensions '%s' of '%s' field need the dictionary '%s' to be present in manifest.",
                    typeName, fieldName, dictionaryName.c_str());
      }
      field->setLocalizedDict(dictionary);
    } else if (type == "Biometric") {
      // A missing biometric type is only logged as information, while a missing Format fails the
      // field.
      if (missing("BiometricType") && missing("Type") && log != nullptr) {
        log->addInfoFormat("processExtension: Extensions '%s' in field '%s' must have a BiometricType field.", typeName,
                           fieldName);
      }
      if (missing("Format")) {
        return logError(log, BadInputManifest, "processExtension: Extensions '%s' in field '%s' must have a Format field.",
                    typeName, fieldName);
      }
    } else if (type == "Encryption" || type == "Compression") {
      if (missing("Type")) {
        return logError(log, BadInputManifest, "processExtension: Extensions '%s' in field '%s' must have a Type field.",
                    typeName, fieldName);
      }
      // Type becomes the field's object type before the second requirement is checked.
      field->objectType = field->getExtensionData("Type");
      // Encryption requires an Algorithm entry and Compression a Method entry.
      if (missing(type == "Encryption" ? "Algorithm" : "Method")) {
        return logError(log, BadInputManifest, "processExtension: Extensions '%s' in field '%s' must have a Method field.",
                    typeName, fieldName);
      }
    }
  }
  return 0;
}

}  // namespace korvTavroCpp
