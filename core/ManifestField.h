// A manifest field as the object model reads it: the core field plus the kind of
// extension it carries, and the constant tables that name the extension kinds and
// the visibility conditions.
#pragma once

#include "core/Extension.h"
#include "core/TavroError.h"
#include "iso22376/ManifestField.h"

#include <string>

namespace korvTavroCpp {

enum class VisibilityCondition : int { Always, SignatureValidated, NotExpired, UserAuthenticated, Never };

}  // namespace korvTavroCpp

namespace TavroManifest {

using korvTavroCpp::FieldExtensionType;

struct ManifestExtension {
  const char* manifestName;
  const char* fieldExtensionName;
  FieldExtensionType type;
  korvTavroCpp::FieldType fieldType;
};

struct VisibilityConditionName {
  const char* name;
  korvTavroCpp::VisibilityCondition value;
};

extern const ManifestExtension mel_[5];
extern const VisibilityConditionName vc_[5];

class ManifestField : public Iso22376::ManifestField {
 public:
  explicit ManifestField(int index) : Iso22376::ManifestField(index) {}

  // The type follows the name through the table; the properties start afresh.
  void setExtensionName(const char* name) override;
  // The name follows the type (empty outside the table); the properties start afresh.
  void setExtensionType(FieldExtensionType type);

  FieldExtensionType extensionType = FieldExtensionType::None;
};

// Names are compared exactly; a null name matches nothing.
korvTavroCpp::VisibilityCondition getVisibilityCondition(const char* name);
FieldExtensionType getManifestExtensionByName(const char* name);
korvTavroCpp::FieldType getManifestExtensionFieldTypeByName(const char* name);
// Null for a type outside the table.
const char* getManifestExtensionName(FieldExtensionType type, bool manifestName);
std::string getFieldExtensionName(FieldExtensionType type);

}  // namespace TavroManifest
