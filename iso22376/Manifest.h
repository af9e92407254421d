// The core of a seal manifest: identification, names, descriptions, schema types and the
// ordered payload and auxiliary-data field lists with their constraints. Document-level
// extensions are read by a derived class through the virtual hooks.
#pragma once

#include "iso22376/FieldType.h"
#include "iso22376/Log.h"
#include "iso22376/ManifestField.h"
#include "iso22376/XmlDoc.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Iso22376 {

enum PeriodUnit : int {
  PeriodNone = 0,
  PeriodMinutes = 1,
  PeriodHours = 2,
  PeriodDays = 3,
  PeriodWeeks = 4,
  PeriodMonths = 5,
  PeriodYears = 6,
};

// A validity or revocation-information period of the manifest.
struct Period {
  int unit = PeriodNone;
  int count = 0;
};

using ManifestFieldList = std::vector<std::shared_ptr<ManifestField>>;

class Manifest {
 public:
  // Format kinds: identifiers of 4 hexadecimal digits (XP Z42-105) and of 6 (ISO 22376).
  enum : int { FormatUnknown = 0, FormatXpZ42_105 = 1, FormatIso22376 = 2 };

  Manifest() = default;
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;
  virtual ~Manifest() = default;

  // The log is not owned; without one, parseInformation makes its own.
  void setLog(Log* newLog) { log = newLog; }

  // Parses the text into the document only; -8012 when no document with a root results.
  virtual int load(unsigned char* bytes, int size);
  int load(std::string& text);
  virtual void clear();

  // Called in this order; types before the payload, as an Object field names a known type.
  int parseInformation();
  int parseSchemaTypes();
  int parseSchemaPayload();
  // load followed by the three parsing steps in order; the first failure's code, else 0.
  int loadAndParse(std::string& text);
  int loadManifestField(XmlNode& parent, ManifestFieldList& fields);

  virtual std::shared_ptr<ManifestField> createField(int index);
  virtual int processConstraints(XmlNode& fieldNode, const FieldDef& def, ManifestField& field);
  virtual int processExtension(XmlNode& fieldNode, const FieldDef& def, ManifestField* field);

  // The text for lang, or for the first language in key order; null when there is none.
  const char* getName(const char* lang) const;
  const char* getDescription(const char* lang) const;
  ManifestFieldList* getType(const char* name);
  bool checkType(const std::string& name) const;
  std::shared_ptr<ManifestField> getPayloadField(const char* name) const;
  bool fieldExists(const ManifestFieldList& fields, const std::string& name) const;
  int setId(const std::string& idText, const std::string& versionText);
  bool setVersion(const std::string& text);
  static bool isArrayOrObject(FieldType type) { return type > FieldTime; }

  void addName(const std::string& lang, const std::string& text);
  void addDescription(const std::string& lang, const std::string& text);
  void addAttribut(const std::string& name, const std::string& value);
  void addType(const std::string& name, const ManifestFieldList& fields);

  // A name outside the table gives a row of type FieldUnknown; the table never grows.
  static const FieldDef& getFieldDef(const std::string& name);
  static const FieldDef& getFieldArrayType(FieldType arrayType);
  static const std::map<std::string, FieldDef>& fieldDefMap_;

  XmlDoc xml;
  int format = FormatUnknown;
  int id = 0;
  int version = 0;  // Version for ISO 22376, Revision for XP Z42-105
  std::map<std::string, std::string> attributes;
  std::map<std::string, std::string> names;
  std::map<std::string, std::string> descriptions;
  ManifestFieldList payload;
  ManifestFieldList auxData;
  std::map<std::string, ManifestFieldList> types;
  std::vector<std::string> languages;  // of every Name value, repeats included
  Log* log = nullptr;

 private:
  Log* ensureLog();
  std::unique_ptr<Log> ownLog;
};

}  // namespace Iso22376
