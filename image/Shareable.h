// Reference-counted base of the image library's objects and the handle slots that hold them.
#pragma once

#include <atomic>

#include "image/ImageStatus.h"

namespace korvImageCpp {

class Shareable {
 public:
  Shareable() = default;
  Shareable(const Shareable&) = delete;
  Shareable& operator=(const Shareable&) = delete;
  virtual ~Shareable() = default;

  void incrementReferenceCount() { referenceCount_.fetch_add(1, std::memory_order_relaxed); }
  // Deletes the object when this call released the last reference.
  void decrementReferenceCount() {
    if (referenceCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<int> referenceCount_{1};
};

// A handle is a heap slot holding one object pointer, null while empty.
template <class T>
struct HandleSlot {
  T* object = nullptr;
};

namespace handle {

template <class T>
int initialize(HandleSlot<T>* slot) {
  if (!slot) return Status::NullHandle;
  slot->object = nullptr;
  return Status::Success;
}

template <class T>
int initialize(HandleSlot<T>** slot) {
  if (!slot) return Status::NullHandle;
  *slot = new HandleSlot<T>();
  return Status::Success;
}

template <class T>
int disposeObject(HandleSlot<T>* slot) {
  if (!slot) return Status::NullHandle;
  if (slot->object) slot->object->decrementReferenceCount();
  slot->object = nullptr;
  return Status::Success;
}

template <class T>
int dispose(HandleSlot<T>** slot) {
  if (!slot) return Status::NullHandle;
  if (*slot) {
    disposeObject(*slot);
    delete *slot;
  }
  *slot = nullptr;
  return Status::Success;
}

// Puts a new object into an empty slot; a filled slot keeps its object.
template <class T>
int createObject(HandleSlot<T>* slot) {
  if (!slot) return Status::NullHandle;
  if (!slot->object) slot->object = new T();
  return Status::Success;
}

// The slot's object, created first when the slot is empty; null for a null slot.
template <class T>
T* objectOf(HandleSlot<T>* slot) {
  if (!slot) return nullptr;
  createObject(slot);
  return slot->object;
}

}  // namespace handle

// The static handle operations every shareable class of the library offers.
#define KORV_IMAGE_HANDLE_OPERATIONS(Class)                                                  \
  static int initialize(HandleSlot<Class>* h) { return handle::initialize(h); }              \
  static int initialize(HandleSlot<Class>** h) { return handle::initialize(h); }             \
  static int dispose(HandleSlot<Class>** h) { return handle::dispose(h); }                   \
  static int checkHandle(HandleSlot<Class>* h) { return handle::createObject(h); }           \
  static int createObject(HandleSlot<Class>* h) { return handle::createObject(h); }          \
  static int disposeObject(HandleSlot<Class>* h) { return handle::disposeObject(h); }        \
  static Class* getObject(HandleSlot<Class>* h) { return h ? h->object : nullptr; }          \
  static void setObject(HandleSlot<Class>* h, Class* object) {                               \
    if (h) h->object = object;                                                               \
  }

}  // namespace korvImageCpp
