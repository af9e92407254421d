/*
 * Runs one typed suite over four list types that hold reference-counted elements behind handles.
 * The fixture creates a list and a spare element handle for each test. The tests check index
 * bounds, that handing an element out through a handle adds exactly one reference, and that an
 * element a caller holds survives clear, removeAt, resize and dispose of its list.
 */
#include "core/ObjectList.h"

#include <gtest/gtest.h>

#include "core/BiometricVerificationRules.h"
#include "core/CertificateExtensionList.h"
#include "core/DateTimeArray.h"
#include "core/FieldList.h"

using namespace korvTavroCpp;

namespace {

// Every container of objects has the same shape; each one is run through it.
template <class List>
class ObjectListTest : public ::testing::Test {
 protected:
  using Element = std::remove_pointer_t<decltype(std::declval<List&>().add())>;
  using ElementHandle = typename List::ElementHandle;

  // The element handle is set up here so that look-ups can write into it. TearDown releases it
  // before the list.
  void SetUp() override {
    ASSERT_EQ(List::initialize(&list_), Success);
    ASSERT_EQ(List::checkHandle(list_), Success);
    ASSERT_EQ(Element::initialize(&held_), Success);
  }
  void TearDown() override {
    Element::dispose(&held_);
    List::dispose(&list_);
  }

  List& list() { return *List::getObject(list_); }

  typename List::Handle* list_ = nullptr;
  ElementHandle* held_ = nullptr;
};

using Lists = ::testing::Types<DateTimeArray, BiometricVerificationRules, CertificateExtensionList, FieldList>;
TYPED_TEST_SUITE(ObjectListTest, Lists);

}  // namespace

// A fresh list is empty and get(0) returns null. An index that is negative, or at or past the
// count, gives null or InvalidParameter, and the held handle keeps the second element.
TYPED_TEST(ObjectListTest, CountAndIndexRange) {
  auto& list = this->list();
  int count = -1;
  EXPECT_EQ(list.getCount(&count), Success);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list.getCount(nullptr), InvalidParameter);
  EXPECT_EQ(list.get(0), nullptr);

  auto* first = list.add();
  auto* second = list.add();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(list.getCount(), 2);
  EXPECT_EQ(list.get(0), first);
  EXPECT_EQ(list.get(1), second);
  EXPECT_EQ(first->getReferenceCount(), 1);

  // Rejected look-ups leave what the caller's handle held.
  ASSERT_EQ(list.get(1, this->held_), Success);
  for (int index : {-1, 2, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(list.get(index), nullptr);
    EXPECT_EQ(list.get(index, this->held_), InvalidParameter);
  }
  EXPECT_EQ(this->held_->object, second);
  EXPECT_EQ(list.get(0, nullptr), InvalidParameter);

  // Asking twice with one handle leaves the count where the first call left it.
  ASSERT_EQ(list.get(0, this->held_), Success);
  ASSERT_EQ(list.get(0, this->held_), Success);
  EXPECT_EQ(first->getReferenceCount(), 2);
  EXPECT_EQ(second->getReferenceCount(), 1);
}

// Adding an existing element takes over its single reference rather than adding one. resize grows
// with new elements and shrinks from the end, and a negative size succeeds without changing
// anything. removeAt shifts later elements down.
TYPED_TEST(ObjectListTest, AddRemoveAndResize) {
  using Element = typename TestFixture::Element;
  auto& list = this->list();
  EXPECT_EQ(list.add(static_cast<Element*>(nullptr)), InvalidParameter);
  auto* own = new Element();
  ASSERT_EQ(list.add(own), Success);
  EXPECT_EQ(own->getReferenceCount(), 1);

  EXPECT_EQ(list.resize(4), Success);
  EXPECT_EQ(list.getCount(), 4);
  EXPECT_EQ(list.get(0), own);
  EXPECT_EQ(list.resize(-1), Success);
  EXPECT_EQ(list.getCount(), 4);

  auto* third = list.get(2);
  EXPECT_EQ(list.removeAt(4), InvalidParameter);
  EXPECT_EQ(list.removeAt(-1), InvalidParameter);
  ASSERT_EQ(list.removeAt(1), Success);
  EXPECT_EQ(list.get(1), third);
  EXPECT_EQ(list.getCount(), 3);

  EXPECT_EQ(list.resize(1), Success);
  EXPECT_EQ(list.getCount(), 1);
  EXPECT_EQ(list.get(0), own);
  EXPECT_EQ(list.resize(0), Success);
  EXPECT_EQ(list.getCount(), 0);
}

// An element that a caller holds outlives every way its list lets go of it.
TYPED_TEST(ObjectListTest, HeldElementOutlivesList) {
  using List = TypeParam;
  const struct {
    const char* name;
    void (*drop)(typename List::Handle*);
  } cases[] = {
      {"clear", [](typename List::Handle* h) { List::getObject(h)->clear(); }},
      {"removeAt", [](typename List::Handle* h) { List::getObject(h)->removeAt(0); }},
      {"resize", [](typename List::Handle* h) { List::getObject(h)->resize(0); }},
      {"dispose", [](typename List::Handle* h) { List::disposeObject(h); }},
  };
  // Each drop path runs on the same list in turn. After dispose, the handle no longer yields a
  // list, so the count check is skipped for that case only. In every case the held handle ends
  // with the only reference.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(List::checkHandle(this->list_), Success);
    auto& list = this->list();
    list.add();
    ASSERT_EQ(list.get(0, this->held_), Success);
    c.drop(this->list_);
    auto* element = this->held_->object;
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getReferenceCount(), 1);
    if (List::getObject(this->list_) != nullptr) {
      EXPECT_EQ(this->list().getCount(), 0);
    }
  }
}
