// The shapes every C export takes, written once: Initialize, Dispose, CheckHandle, a method
// call on the object in a handle, and a function without a handle. Each runs its body inside
// one try: running out of memory answers MemoryError, any other exception InternalError, and
// nothing unwinds into the C caller. The generated export bodies only pick a shape.
#pragma once

#include <new>

#include "core/Tavro.h"
#include "core/TavroError.h"

namespace korvTavroCapi {

// Objects with a log of their own record why an export failed; the others have nowhere to.
template <class T>
void reportFailure(T*, const char*, int) {}

inline void reportFailure(korvTavroCpp::Tavro* seal, const char* exportName, int code) {
  if (seal == nullptr || seal->getLog() == nullptr) return;
  try {
    seal->getLog()->addErrorFormat(code, "%s: %s", exportName,
                                   code == korvTavroCpp::MemoryError ? "out of memory." : "unexpected internal error.");
  } catch (...) {
    // The log could not grow either: the status alone tells the caller.
  }
}

template <class T, class Body>
int guarded(const char* exportName, T*& object, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    reportFailure(object, exportName, korvTavroCpp::MemoryError);
    return korvTavroCpp::MemoryError;
  } catch (...) {
    reportFailure(object, exportName, korvTavroCpp::InternalError);
    return korvTavroCpp::InternalError;
  }
}

// C handles are opaque pointers to the class's own handle record.
template <class T, class CHandle>
typename T::Handle* recordOf(CHandle* handle) {
  return reinterpret_cast<typename T::Handle*>(handle);
}

template <class T, class CHandle>
int initializeShape(const char* exportName, CHandle** variable) noexcept {
  T* none = nullptr;
  return guarded(exportName, none, [&] {
    return T::initialize(reinterpret_cast<typename T::Handle**>(variable));
  });
}

template <class T, class CHandle>
int disposeShape(const char* exportName, CHandle** variable) noexcept {
  T* none = nullptr;
  return guarded(exportName, none, [&] { return T::dispose(reinterpret_cast<typename T::Handle**>(variable)); });
}

template <class T, class CHandle>
int checkHandleShape(const char* exportName, CHandle* handle) noexcept {
  T* none = nullptr;
  return guarded(exportName, none, [&] { return T::checkHandle(recordOf<T>(handle)); });
}

// Checks the handle (filling an empty one), then calls the method on its object and answers
// the method's status as it is.
template <class T, class CHandle, class Call>
int methodShape(const char* exportName, CHandle* handle, Call&& call) noexcept {
  T* object = nullptr;
  return guarded(exportName, object, [&] {
    typename T::Handle* record = recordOf<T>(handle);
    if (T::checkHandle(record) != korvTavroCpp::Success) return static_cast<int>(korvTavroCpp::InvalidHandle);
    object = T::getObject(record);
    return static_cast<int>(call(*object));
  });
}

template <class Call>
int freeShape(const char* exportName, Call&& call) noexcept {
  korvTavroCpp::Tavro* none = nullptr;
  return guarded(exportName, none, [&] { return static_cast<int>(call()); });
}

// The name look-ups answer a static text, or null when the value has none (or anything failed).
template <class Call>
const char* nameShape(Call&& call) noexcept {
  try {
    return call();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace korvTavroCapi
