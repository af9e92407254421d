// Reference-counted base of every object a caller can hold, the one-pointer
// handle records that reach them, and the rules for handing objects out.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/TavroError.h"

namespace korvTavroCpp {

class Shareable {
 public:
  Shareable() = default;
  // A copy is a new object: it starts with its own first reference.
  Shareable(const Shareable&) {}
  Shareable& operator=(const Shareable&) { return *this; }
  virtual ~Shareable() = default;

  void incrementReferenceCount() { referenceCount_.fetch_add(1, std::memory_order_relaxed); }

  // Deletes the object when this very decrement took the count from 1 to 0, so
  // exactly one thread destroys it.
  void decrementReferenceCount() {
    if (referenceCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
    }
  }

  int32_t getReferenceCount() const { return referenceCount_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> referenceCount_{1};
};

// The record a caller's handle points to; an empty handle holds null.
template <class T>
struct HandleRecord {
  T* object = nullptr;
};

// Handle operations carried as static members by every caller-visible class T
// (derive from HandleOperations<T>); H is T's handle record.
template <class T, class H = HandleRecord<T>>
class HandleOperations {
 public:
  using Handle = H;

  // Allocates a new empty record; whatever *ph held is not looked at.
  static int initialize(H** ph) {
    if (ph == nullptr) return InvalidHandle;
    *ph = new H();
    return Success;
  }

  // Empties an existing record without releasing what it held.
  static int initialize(H* h) {
    if (h == nullptr) return InvalidHandle;
    h->object = nullptr;
    return Success;
  }

  // An empty handle receives a new default object; a filled one is left alone.
  static int checkHandle(H* h) {
    if (h == nullptr) return InvalidHandle;
    if (h->object == nullptr) h->object = new T();
    return Success;
  }

  static int createObject(H* h) { return checkHandle(h); }

  static int disposeObject(H* h) {
    if (h == nullptr) return InvalidHandle;
    release(h);
    return Success;
  }

  static int dispose(H** ph) {
    if (ph == nullptr || *ph == nullptr) return Success;
    release(*ph);
    delete *ph;
    *ph = nullptr;
    return Success;
  }

  static T* getObject(H* h) { return h->object; }

  // Stores without touching any count: the caller has already taken the reference.
  static void setObject(H* h, T* object) { h->object = object; }

 private:
  static void release(H* h) {
    T* old = h->object;
    h->object = nullptr;
    if (old != nullptr) old->decrementReferenceCount();
  }
};

// Puts object into the caller's handle out, which must already hold the
// reference taken for it. What out held is released only afterwards, so out may
// also be the handle the object was reached through. A null object empties out
// and gives ObjectDoesNotExist.
template <class H, class T>
int storeReference(H* out, T* object) {
  auto* old = out->object;
  out->object = object;
  if (old != nullptr) old->decrementReferenceCount();
  return object != nullptr ? Success : ObjectDoesNotExist;
}

// Hands out an object that its owner keeps: out takes one more reference.
template <class H, class T>
int storeSharedObject(H* out, T* object) {
  if (out == nullptr) return InvalidParameter;
  if (object != nullptr) object->incrementReferenceCount();
  return storeReference(out, object);
}

// Hands out a newly created object (count 1) that only out will own; with a
// null out the object is released rather than lost.
template <class H, class T>
int storeNewObject(H* out, T* object) {
  if (out == nullptr) {
    if (object != nullptr) object->decrementReferenceCount();
    return InvalidParameter;
  }
  return storeReference(out, object);
}

}  // namespace korvTavroCpp
