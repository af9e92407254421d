// Test holders for fields and handles: each releases what it holds when the test ends.
#pragma once

#include "core/Field.h"

// A field owned by the test through its first reference.
struct OwnedField {
  korvTavroCpp::Field* f;
  explicit OwnedField(korvTavroCpp::Field* field) : f(field) {}
  ~OwnedField() { f->decrementReferenceCount(); }
  OwnedField(const OwnedField&) = delete;
  OwnedField& operator=(const OwnedField&) = delete;
  korvTavroCpp::Field* operator->() const { return f; }
};

// A caller's handle, disposed at the end of the test.
template <class T>
struct Held {
  korvTavroCpp::HandleRecord<T>* h = nullptr;
  Held() { T::initialize(&h); }
  ~Held() { T::dispose(&h); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* get() const { return h->object; }
  operator korvTavroCpp::HandleRecord<T>*() const { return h; }
};
