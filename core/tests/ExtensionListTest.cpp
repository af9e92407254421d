/*
 * Tests a list of named extensions. It covers adding by name, which either creates an extension or
 * takes a given one, and refusing null or duplicate names. It also covers case-sensitive look-up,
 * keys in ascending order, and handing elements out through handles. The last test drops the list
 * in three ways while a caller's handle holds an element. It checks that the element keeps its
 * contents and ends with a single reference.
 */
#include "core/ExtensionList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvTavroCpp;

TEST(ExtensionList, AddAndLookUp) {
  ExtensionList list;
  // Adding by name creates and returns the extension. A repeated name or a null name gives null.
  Extension* portrait = list.add("Portrait");
  ASSERT_NE(portrait, nullptr);
  EXPECT_EQ(list.add("Portrait"), nullptr);
  EXPECT_EQ(list.add(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(list.getCount(), 1);

  auto* image = new Extension();
  EXPECT_EQ(list.add("Image", image), Success);
  EXPECT_EQ(list.add(nullptr, image), InvalidParameter);
  EXPECT_EQ(list.add("Other", nullptr), InvalidParameter);
  auto* duplicate = new Extension();
  EXPECT_EQ(list.add("Image", duplicate), InvalidParameter);
  // The refused extension is released by the test itself.
  duplicate->decrementReferenceCount();

  int count = 0;
  EXPECT_EQ(list.getCount(&count), Success);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list.getCount(nullptr), InvalidParameter);
  EXPECT_EQ(list.get("Portrait"), portrait);
  EXPECT_EQ(list.get("Image"), image);
  EXPECT_EQ(list.get("portrait"), nullptr);
  EXPECT_EQ(list.get(nullptr), nullptr);
  // Keys come back sorted, "Image" before "Portrait", not in insertion order.
  EXPECT_EQ(list.getKeys(), (std::vector<std::string>{"Image", "Portrait"}));

  bool found = false;
  EXPECT_EQ(list.containsKey("Image", &found), Success);
  EXPECT_TRUE(found);
  EXPECT_EQ(list.containsKey("Biometric", &found), Success);
  EXPECT_FALSE(found);
  EXPECT_EQ(list.containsKey(nullptr, &found), InvalidParameter);
  EXPECT_EQ(list.containsKey("Image", nullptr), InvalidParameter);

  korvTavroStringArray* keys = nullptr;
  StringArray::initialize(&keys);
  EXPECT_EQ(list.getKeys(nullptr), InvalidParameter);
  ASSERT_EQ(list.getKeys(keys), Success);
  EXPECT_EQ(StringArray::getObject(keys)->getCount(), 2);
  StringArray::dispose(&keys);
}

TEST(ExtensionList, SharedGetKeepsHandleOnRejection) {
  ExtensionList list;
  Extension* portrait = list.add("Portrait");
  korvTavroExtension* h = nullptr;
  Extension::initialize(&h);
  ASSERT_EQ(list.get("Portrait", h), Success);
  // The handle adds a second reference to the list's own extension.
  EXPECT_EQ(portrait->getReferenceCount(), 2);
  for (const char* name : {"Absent", static_cast<const char*>(nullptr)}) {
    // A failed look-up leaves the handle on its previous extension instead of emptying it.
    EXPECT_EQ(list.get(name, h), InvalidParameter);
    EXPECT_EQ(h->object, portrait);
  }
  EXPECT_EQ(list.get("Portrait", nullptr), InvalidParameter);
  ASSERT_EQ(list.get("Portrait", h), Success);
  // Getting the same extension into the same handle again does not add another reference.
  EXPECT_EQ(portrait->getReferenceCount(), 2);
  Extension::dispose(&h);
  EXPECT_EQ(portrait->getReferenceCount(), 1);
}

// An extension that a caller holds outlives every way the list lets go of it.
TEST(ExtensionList, HeldExtensionOutlivesList) {
  const struct {
    const char* name;
    void (*drop)(korvTavroExtensionList*);
  } cases[] = {
      {"clear", [](korvTavroExtensionList* h) { ExtensionList::getObject(h)->clear(); }},
      {"remove", [](korvTavroExtensionList* h) { EXPECT_EQ(ExtensionList::getObject(h)->remove("Image"), Success); }},
      {"dispose", [](korvTavroExtensionList* h) { ExtensionList::disposeObject(h); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    korvTavroExtensionList* list = nullptr;
    korvTavroExtension* held = nullptr;
    ExtensionList::initialize(&list);
    Extension::initialize(&held);
    ExtensionList::checkHandle(list);
    // Image gets a Format value so the survivor's contents can be checked after the list lets go.
    ExtensionList::getObject(list)->add("Image")->add("Format", "PNG");
    ASSERT_EQ(ExtensionList::getObject(list)->get("Image", held), Success);
    c.drop(list);
    // The emptied-list checks run only while the handle still has a list, which is the case after
    // clear and remove.
    if (ExtensionList::getObject(list) != nullptr) {
      EXPECT_EQ(ExtensionList::getObject(list)->getCount(), 0);
      EXPECT_EQ(ExtensionList::getObject(list)->remove("Image"), InvalidParameter);
    }
    EXPECT_STREQ(Extension::getObject(held)->get("Format"), "PNG");
    // Once the list lets go, the caller's handle holds the extension's only reference.
    EXPECT_EQ(Extension::getObject(held)->getReferenceCount(), 1);
    Extension::dispose(&held);
    ExtensionList::dispose(&list);
  }
}
