/*
 * Keeps named extensions in a map ordered by name, each pointer standing for one reference the
 * list holds. Adding takes over the caller's reference, and removal and clearing drop it. Lookup
 * either lends the raw pointer or stores a further shared reference in the caller's handle.
 */
#include "core/ExtensionList.h"

#include "core/Utils.h"

namespace korvTavroCpp {

int ExtensionList::getCount(int* count) const { return getCodegenApiValue(count, getCount()); }

int ExtensionList::getKeys(korvTavroStringArray* out) const { return appendKeys(extensions_, out); }

std::vector<std::string> ExtensionList::getKeys() const { return keysOf(extensions_); }

bool ExtensionList::containsKey(const char* name) const { return name != nullptr && extensions_.count(name) != 0; }

int ExtensionList::containsKey(const char* name, bool* found) const {
  if (name == nullptr) return InvalidParameter;
  return getCodegenApiValue(found, containsKey(name));
}

Extension* ExtensionList::get(const char* name) const {
  if (name == nullptr) return nullptr;
  const auto it = extensions_.find(name);
  return it == extensions_.end() ? nullptr : it->second;
}

int ExtensionList::get(const char* name, korvTavroExtension* out) const {
  if (out == nullptr) return InvalidParameter;
  Extension* extension = get(name);
  if (extension == nullptr) return InvalidParameter;
  return storeSharedObject(out, extension);
}

int ExtensionList::add(const char* name, Extension* extension) {
  // A rejected call leaves the caller's reference untouched, so the caller must still release it.
  if (name == nullptr || extension == nullptr || extensions_.count(name) != 0) return InvalidParameter;
  try {
    extensions_.emplace(name, extension);
  } catch (...) {
    // Once past the checks the reference is consumed, even when insertion throws.
    extension->decrementReferenceCount();
    throw;
  }
  return Success;
}

Extension* ExtensionList::add(const char* name) {
  if (name == nullptr || extensions_.count(name) != 0) return nullptr;
  auto* extension = new Extension();
  // The name was checked above, so this insert consumes the new object's reference and the
  // returned pointer is only borrowed.
  add(name, extension);
  return extension;
}

int ExtensionList::remove(const char* name) {
  if (name == nullptr) return InvalidParameter;
  const auto it = extensions_.find(name);
  if (it == extensions_.end()) return InvalidParameter;
  Extension* extension = it->second;
  // Erasing before releasing keeps the map from holding a pointer whose reference is already gone.
  extensions_.erase(it);
  extension->decrementReferenceCount();
  return Success;
}

void ExtensionList::clear() {
  std::map<std::string, Extension*> dropped;
  // Swapping out first empties the list before any release runs.
  dropped.swap(extensions_);
  for (auto& entry : dropped) entry.second->decrementReferenceCount();
}

}  // namespace korvTavroCpp
