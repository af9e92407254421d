// Extensions by name, as the manifest keeps them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/Extension.h"
#include "core/StringArray.h"

namespace korvTavroCpp {

class ExtensionList;
using korvTavroExtensionList = HandleRecord<ExtensionList>;

// Holds one reference to each extension.
class ExtensionList : public Shareable, public HandleOperations<ExtensionList> {
 public:
  ExtensionList() = default;
  ExtensionList(const ExtensionList&) = delete;
  ExtensionList& operator=(const ExtensionList&) = delete;
  ~ExtensionList() override { clear(); }

  int getCount() const { return static_cast<int>(extensions_.size()); }
  int getCount(int* count) const;

  // Appends the names in ascending order to the caller's array, creating it in an empty handle.
  int getKeys(korvTavroStringArray* out) const;
  std::vector<std::string> getKeys() const;

  bool containsKey(const char* name) const;
  int containsKey(const char* name, bool* found) const;

  // The extension without a reference, or null.
  Extension* get(const char* name) const;
  // A shared reference; an absent name leaves out as it was.
  int get(const char* name, korvTavroExtension* out) const;

  // Inserts, taking over the caller's reference; an existing name gives InvalidParameter.
  int add(const char* name, Extension* extension);
  // A new empty extension held by the list, or null (nothing created) for a
  // null or existing name.
  Extension* add(const char* name);
  int remove(const char* name);
  // Empties the list in place; extensions that callers hold live on.
  void clear();

 private:
  std::map<std::string, Extension*> extensions_;
};

}  // namespace korvTavroCpp
