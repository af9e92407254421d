// One field of a manifest: its type, constraint texts, labels, dictionary and extension data.
#pragma once

#include "iso22376/DateTime.h"
#include "iso22376/FieldType.h"

#include <map>
#include <memory>
#include <string>

namespace Iso22376 {

// key -> (language -> text)
using LocalizedDictionary = std::map<std::string, std::map<std::string, std::string>>;

class ManifestField {
 public:
  explicit ManifestField(int index);
  virtual ~ManifestField() = default;

  // A null text stores nothing; an empty text is stored and reads as absent.
  void setConstraints(ManifestConstraint key, const char* text);
  void setConstraints(ManifestConstraint key, const std::string& text);
  // Null when the key is absent or its text empty.
  const char* getConstraintAsString(ManifestConstraint key) const;
  // The number the text begins with (leading blanks and a sign allowed, whatever follows it
  // ignored), read in the "C" locale; a text without one, or a value out of range, reads as
  // absent. out is changed only on success.
  bool getConstraintAsInt(ManifestConstraint key, int& out) const;
  bool getConstraintAsInt64(ManifestConstraint key, long& out) const;
  bool getConstraintAsFloat(ManifestConstraint key, float& out) const;
  // YYYY-MM-DD without range checks, anything after the day ignored; out is cleared first
  // when the key is present.
  bool getConstraintAsDate(ManifestConstraint key, DateTime& out) const;

  // Also empties the extension data.
  virtual void setExtensionName(const char* name);
  // A key already present keeps its first value.
  void addExtensionData(const char* key, const char* value);
  const char* getExtensionData(const char* key) const;

  void addLocalizedLabels(const char* lang, const char* label);
  std::map<std::string, std::string>& getLocalizedLabels() { return localizedLabels; }

  // Shared so that values decoded with the dictionary outlive a reload of the manifest.
  void setLocalizedDict(std::shared_ptr<const LocalizedDictionary> dict) { localizedDict = std::move(dict); }
  const std::shared_ptr<const LocalizedDictionary>& getLocalizedDict() const { return localizedDict; }

  int index;
  std::string name;
  FieldType type = FieldUnknown;
  bool nillable = false;
  std::string objectType;  // Schema type of an Object or ObjectArray field
  std::map<ManifestConstraint, std::string> constraints;
  std::map<std::string, std::string> localizedLabels;
  std::string extensionName;
  std::shared_ptr<const LocalizedDictionary> localizedDict;
  std::map<std::string, std::string> extensionData;

 private:
  const std::string* constraintText(ManifestConstraint key) const;
};

}  // namespace Iso22376
