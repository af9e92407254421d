#include "core/Shareable.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace korvTavroCpp;

namespace {

// A caller-visible class as the object model writes them: it keeps a child as
// a member and hands it out by sharing, or a copy of its value as a new object.
class Node : public Shareable, public HandleOperations<Node> {
 public:
  static int destroyed;

  explicit Node(int v = 0) : value(v) {}
  ~Node() override {
    if (child_ != nullptr) child_->decrementReferenceCount();
    ++destroyed;
  }

  void adopt(Node* child) {
    if (child_ != nullptr) child_->decrementReferenceCount();
    child_ = child;
  }

  int getChild(Handle* out) {
    if (out == nullptr) return InvalidParameter;
    return storeSharedObject(out, child_);
  }

  int getCopy(int wanted, Handle* out) {
    if (out == nullptr) return InvalidParameter;
    if (wanted < 0) return InvalidParameter;
    return storeNewObject(out, new Node(value + wanted));
  }

  int value;

 private:
  Node* child_ = nullptr;
};
int Node::destroyed = 0;

using korvTavroNode = Node::Handle;

class ShareableTest : public ::testing::Test {
 protected:
  void SetUp() override { Node::destroyed = 0; }
};

}  // namespace

TEST_F(ShareableTest, HandleLifecycle) {
  EXPECT_EQ(Node::initialize(static_cast<korvTavroNode**>(nullptr)), InvalidHandle);
  EXPECT_EQ(Node::initialize(static_cast<korvTavroNode*>(nullptr)), InvalidHandle);
  EXPECT_EQ(Node::checkHandle(nullptr), InvalidHandle);
  EXPECT_EQ(Node::createObject(nullptr), InvalidHandle);
  EXPECT_EQ(Node::disposeObject(nullptr), InvalidHandle);

  korvTavroNode* h = nullptr;
  ASSERT_EQ(Node::initialize(&h), Success);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Node::getObject(h), nullptr);

  // Two checks on one empty handle create exactly one object.
  EXPECT_EQ(Node::checkHandle(h), Success);
  Node* first = Node::getObject(h);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Node::createObject(h), Success);
  EXPECT_EQ(Node::getObject(h), first);
  EXPECT_EQ(first->getReferenceCount(), 1);

  EXPECT_EQ(Node::disposeObject(h), Success);
  EXPECT_EQ(Node::destroyed, 1);
  EXPECT_EQ(Node::getObject(h), nullptr);

  // Disposing twice, a pointer to null and a null pointer are all harmless.
  EXPECT_EQ(Node::dispose(&h), Success);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(Node::dispose(&h), Success);
  EXPECT_EQ(Node::dispose(nullptr), Success);
  EXPECT_EQ(Node::destroyed, 1);
}

TEST_F(ShareableTest, SharedObjectOutlivesItsOwner) {
  auto* owner = new Node(1);
  owner->adopt(new Node(2));
  korvTavroNode* h = nullptr;
  Node::initialize(&h);

  ASSERT_EQ(owner->getChild(h), Success);
  Node* child = Node::getObject(h);
  EXPECT_EQ(child->getReferenceCount(), 2);
  // Asking again with the same handle leaves the count where it was.
  ASSERT_EQ(owner->getChild(h), Success);
  EXPECT_EQ(child->getReferenceCount(), 2);

  owner->decrementReferenceCount();
  EXPECT_EQ(Node::destroyed, 1);
  EXPECT_EQ(child->value, 2);
  EXPECT_EQ(child->getReferenceCount(), 1);

  Node::dispose(&h);
  EXPECT_EQ(Node::destroyed, 2);
}

TEST_F(ShareableTest, OneHandleServesAsObjectAndOutput) {
  korvTavroNode* h = nullptr;
  Node::initialize(&h);
  Node::checkHandle(h);
  Node::getObject(h)->adopt(new Node(7));

  // The handle holds the only reference to the parent; replacing it by the
  // child must not destroy the child with its parent.
  ASSERT_EQ(Node::getObject(h)->getChild(h), Success);
  EXPECT_EQ(Node::destroyed, 1);
  EXPECT_EQ(Node::getObject(h)->value, 7);
  EXPECT_EQ(Node::getObject(h)->getReferenceCount(), 1);

  ASSERT_EQ(Node::getObject(h)->getCopy(1, h), Success);
  EXPECT_EQ(Node::destroyed, 2);
  EXPECT_EQ(Node::getObject(h)->value, 8);

  Node::dispose(&h);
  EXPECT_EQ(Node::destroyed, 3);
}

TEST_F(ShareableTest, OutputRules) {
  Node owner(1);
  korvTavroNode* h = nullptr;
  Node::initialize(&h);
  ASSERT_EQ(owner.getCopy(0, h), Success);
  Node* held = Node::getObject(h);

  // Rejected arguments leave the handle as it was.
  EXPECT_EQ(owner.getCopy(-1, h), InvalidParameter);
  EXPECT_EQ(Node::getObject(h), held);
  EXPECT_EQ(owner.getChild(nullptr), InvalidParameter);
  EXPECT_EQ(storeNewObject(static_cast<korvTavroNode*>(nullptr), new Node()), InvalidParameter);
  EXPECT_EQ(Node::destroyed, 1);

  // Nothing to hand out: the handle is emptied and what it held released.
  EXPECT_EQ(owner.getChild(h), ObjectDoesNotExist);
  EXPECT_EQ(Node::getObject(h), nullptr);
  EXPECT_EQ(Node::destroyed, 2);
  Node::dispose(&h);
}

TEST_F(ShareableTest, ConcurrentReferencesDestroyOnce) {
  auto* node = new Node();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    node->incrementReferenceCount();
    threads.emplace_back([node] {
      for (int i = 0; i < 1000; ++i) {
        node->incrementReferenceCount();
        node->decrementReferenceCount();
      }
      node->decrementReferenceCount();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Node::destroyed, 0);
  EXPECT_EQ(node->getReferenceCount(), 1);
  node->decrementReferenceCount();
  EXPECT_EQ(Node::destroyed, 1);
}
