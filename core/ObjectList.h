// The shape shared by every container of reference-counted objects that a
// caller can hold: elements in index order, one reference held per element.
#pragma once

#include <cstddef>
#include <vector>

#include "core/Shareable.h"
#include "core/Utils.h"

namespace korvTavroCpp {

// The element class X needs to be complete only where an operation is used,
// so a list header may name its element by a forward declaration.
template <class X>
class ObjectList : public Shareable {
 public:
  using ElementHandle = HandleRecord<X>;

  ObjectList() = default;
  // Copies would release the same elements twice.
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;
  ~ObjectList() override { clear(); }

  int getCount() const { return static_cast<int>(elements_.size()); }
  int getCount(int* count) const { return getCodegenApiValue(count, getCount()); }

  // The element without a reference, or null outside the list.
  X* get(int index) const { return inRange(index) ? elements_[static_cast<size_t>(index)] : nullptr; }

  // A shared reference to the element; an index outside the list leaves out as it was.
  int get(int index, ElementHandle* out) const {
    if (out == nullptr || !inRange(index)) return InvalidParameter;
    return storeSharedObject(out, elements_[static_cast<size_t>(index)]);
  }

  // Appends a new default element; the list holds its first reference.
  X* add() {
    X* element = new X();
    append(element);
    return element;
  }

  // Appends, taking over the reference that the caller passes.
  int add(X* element) {
    if (element == nullptr) return InvalidParameter;
    append(element);
    return Success;
  }

  int removeAt(int index) {
    if (!inRange(index)) return InvalidParameter;
    X* element = elements_[static_cast<size_t>(index)];
    elements_.erase(elements_.begin() + index);
    element->decrementReferenceCount();
    return Success;
  }

  // Grows with default elements or drops the tail; a negative count changes nothing.
  int resize(int count) {
    if (count < 0) return Success;
    const auto wanted = static_cast<size_t>(count);
    if (wanted > elements_.size()) {
      elements_.reserve(wanted);
      while (elements_.size() < wanted) add();
      return Success;
    }
    std::vector<X*> dropped(elements_.begin() + count, elements_.end());
    elements_.resize(wanted);
    release(dropped);
    return Success;
  }

  // Empties the list in place; elements that callers hold live on.
  void clear() {
    std::vector<X*> dropped;
    dropped.swap(elements_);
    release(dropped);
  }

 protected:
  // Appends with a reference of the list's own; the caller keeps its reference.
  int addAndIncrementReference(X* element) {
    if (element == nullptr) return InvalidParameter;
    element->incrementReferenceCount();
    append(element);
    return Success;
  }

 private:
  bool inRange(int index) const { return index >= 0 && static_cast<size_t>(index) < elements_.size(); }

  // The reference passed in is released when the vector cannot grow.
  void append(X* element) {
    try {
      elements_.push_back(element);
    } catch (...) {
      element->decrementReferenceCount();
      throw;
    }
  }

  // Releases after the elements have left the list, so that a destructor
  // running here never sees them.
  static void release(std::vector<X*>& dropped) {
    for (X* element : dropped) element->decrementReferenceCount();
  }

  std::vector<X*> elements_;
};

}  // namespace korvTavroCpp
