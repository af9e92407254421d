/*
 * Maps extension names to extension kinds and field types, and visibility-condition names to
 * conditions, through two fixed tables searched in order with exact, case-sensitive comparison.
 * ManifestField keeps its extensionType in step with the name its base holds: setting either one
 * derives the other from the extension table.
 */
#include "core/ManifestField.h"

#include <cstring>

namespace TavroManifest {

using korvTavroCpp::FieldType;
using korvTavroCpp::VisibilityCondition;

// Both name columns hold the same text in every row, so the flag of getManifestExtensionName picks
// the same word either way; every kind listed maps to a Binary field.
const ManifestExtension mel_[5] = {
    {"Image", "Image", FieldExtensionType::Image, FieldType::Binary},
    {"Portrait", "Portrait", FieldExtensionType::Portrait, FieldType::Binary},
    {"Biometric", "Biometric", FieldExtensionType::Biometric, FieldType::Binary},
    {"Compression", "Compression", FieldExtensionType::Compression, FieldType::Binary},
    {"Encryption", "Encryption", FieldExtensionType::Encryption, FieldType::Binary},
};

const VisibilityConditionName vc_[5] = {
    {"Always", VisibilityCondition::Always},
    {"SignatureValidated", VisibilityCondition::SignatureValidated},
    {"NotExpired", VisibilityCondition::NotExpired},
    {"UserAuthenticated", VisibilityCondition::UserAuthenticated},
    {"Never", VisibilityCondition::Never},
};

namespace {

// Gives the first row whose manifestName matches exactly, or null for a null or unlisted name;
// callers turn that null into Unknown.
const ManifestExtension* rowByName(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& row : mel_) {
    if (std::strcmp(row.manifestName, name) == 0) return &row;
  }
  return nullptr;
}

const ManifestExtension* rowByType(FieldExtensionType type) {
  for (const auto& row : mel_) {
    if (row.type == type) return &row;
  }
  return nullptr;
}

}  // namespace

void ManifestField::setExtensionName(const char* name) {
  Iso22376::ManifestField::setExtensionName(name);
  // A null or unlisted name sets extensionType to Unknown, not None.
  extensionType = getManifestExtensionByName(name);
}

void ManifestField::setExtensionType(FieldExtensionType type) {
  // For a type outside the table the base receives an empty name, while extensionType still keeps
  // the given type.
  Iso22376::ManifestField::setExtensionName(getFieldExtensionName(type).c_str());
  extensionType = type;
}

// Unlisted names also fall back to Always, so "never" in lower case yields Always, not Never.
VisibilityCondition getVisibilityCondition(const char* name) {
  if (name != nullptr) {
    for (const auto& row : vc_) {
      if (std::strcmp(row.name, name) == 0) return row.value;
    }
  }
  return VisibilityCondition::Always;
}

FieldExtensionType getManifestExtensionByName(const char* name) {
  const ManifestExtension* row = rowByName(name);
  return row != nullptr ? row->type : FieldExtensionType::Unknown;
}

FieldType getManifestExtensionFieldTypeByName(const char* name) {
  const ManifestExtension* row = rowByName(name);
  return row != nullptr ? row->fieldType : FieldType::Unknown;
}

const char* getManifestExtensionName(FieldExtensionType type, bool manifestName) {
  const ManifestExtension* row = rowByType(type);
  if (row == nullptr) return nullptr;
  return manifestName ? row->manifestName : row->fieldExtensionName;
}

std::string getFieldExtensionName(FieldExtensionType type) {
  const char* name = getManifestExtensionName(type, false);
  return name != nullptr ? name : "";
}

}  // namespace TavroManifest
