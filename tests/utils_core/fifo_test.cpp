/*
 * Exercises a doubly linked list of non-zero integer values that carries its own cursor. The
 * walking calls move that cursor and return 0 when they run off either end, while inserting,
 * removing and moving work relative to it. The Forward and Backward helpers compare the contents
 * in both directions, which checks both sets of links. Both helpers use the list's own cursor, so
 * a test that needs a current node after such a check has to set it again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "QualtroUtils/FIFOList.h"

namespace {

// Walks with the list's own cursor and leaves it past the tail, with no current node. A value of 0
// ends the loop, which works only because the list refuses to store 0.
std::vector<uintptr_t> Forward(CFIFOList& list)
{
    std::vector<uintptr_t> out;
    for (uintptr_t v = list.GetFirst(); v; v = list.GetNext())
        out.push_back(v);
    return out;
}

std::vector<uintptr_t> Backward(CFIFOList& list)
{
    std::vector<uintptr_t> out;
    for (uintptr_t v = list.GetLast(); v; v = list.GetPrev())
        out.push_back(v);
    return out;
}

// The parentheses in V({1, 2, 3}) keep the commas of the braced list from splitting the arguments
// of the test macros.
typedef std::vector<uintptr_t> V;

} // namespace

TEST(FIFOList, AddAndWalkBothWays)
{
    CFIFOList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetFirst(), 0u);
    EXPECT_EQ(list.GetLast(), 0u);
    EXPECT_EQ(list.AddTail(2), QS_OK);
    EXPECT_EQ(list.AddTail(3), QS_OK);
    EXPECT_EQ(list.AddHead(1), QS_OK);
    EXPECT_EQ(Forward(list), V({1, 2, 3}));
    EXPECT_EQ(Backward(list), V({3, 2, 1}));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_FALSE(list.IsEmpty());
    // Pointer-sized values are kept whole.
    uintptr_t big = (uintptr_t)&list;
    // Passing true makes the new node current, which the next check reads.
    EXPECT_EQ(list.AddTail(big, true), QS_OK);
    EXPECT_EQ(list.GetCurrentNode()->m_value, big);
    EXPECT_EQ(list.GetLast(), big);
}

TEST(FIFOList, ZeroIsRefusedAndStepsWithoutCursorGiveZero)
{
    CFIFOList list;
    EXPECT_EQ(list.AddHead(0), QS_FAIL);
    EXPECT_EQ(list.AddTail(0), QS_FAIL);
    EXPECT_EQ(list.InsertBefore(0), QS_FAIL);
    EXPECT_EQ(list.InsertAfter(0), QS_FAIL);
    EXPECT_TRUE(list.IsEmpty());

    list.AddTail(1);
    list.AddTail(2);
    EXPECT_EQ(list.InsertAfter(0), QS_FAIL);
    EXPECT_EQ(Forward(list), V({1, 2}));
    // The walk above ended past the tail: no current node.
    EXPECT_EQ(list.GetCurrentNode(), nullptr);
    EXPECT_EQ(list.GetNext(), 0u);
    EXPECT_EQ(list.GetPrev(), 0u);
    EXPECT_EQ(list.RemoveCurrent(0), 0u);
    EXPECT_EQ(list.RemoveCurrentPrev(0), 0u);
    EXPECT_EQ(list.MoveCurrentToHead(), 0u);
    EXPECT_EQ(list.MoveCurrentToTail(), 0u);
    // For Remove, 0 stands for the current node, so it fails here because there is none.
    EXPECT_EQ(list.Remove(0), QS_FAIL);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(FIFOList, RemoveDuringWalk)
{
    CFIFOList list;
    for (uintptr_t v = 1; v <= 6; v++)
        list.AddTail(v);
    // Remove the even values during a forward walk.
    uintptr_t v = list.GetFirst();
    // RemoveCurrent already steps to the next node and returns its value, so calling GetNext as
    // well would skip one. Removing 2 returns 3, and removing 6 at the tail returns 0 and ends the
    // loop.
    while (v)
        v = (v % 2 == 0) ? list.RemoveCurrent(0) : list.GetNext();
    EXPECT_EQ(Forward(list), V({1, 3, 5}));
    EXPECT_EQ(Backward(list), V({5, 3, 1}));

    // Backward removal returns the previous value.
    EXPECT_EQ(list.GetLast(), 5u);
    EXPECT_EQ(list.RemoveCurrentPrev(0), 3u);
    EXPECT_EQ(list.RemoveCurrentPrev(0), 1u);
    EXPECT_EQ(list.RemoveCurrentPrev(0), 0u);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetFirst(), 0u);
}

TEST(FIFOList, InsertBeforeAndAfter)
{
    CFIFOList list;
    EXPECT_EQ(list.InsertBefore(5), QS_OK);  // empty list: becomes the head, current
    EXPECT_EQ(list.GetCurrentNode()->m_value, 5u);
    EXPECT_EQ(list.InsertBefore(4), QS_OK);  // before the head
    EXPECT_EQ(list.GetCurrentNode()->m_value, 4u);
    EXPECT_EQ(list.InsertAfter(6), QS_OK);   // between 4 and 5
    EXPECT_EQ(Forward(list), V({4, 6, 5}));
    // No current node: both append.
    EXPECT_EQ(list.InsertAfter(7), QS_OK);
    EXPECT_EQ(list.GetCurrentNode()->m_value, 7u);
    // 7 is the tail, so this step runs off the end and clears the cursor. InsertBefore then
    // appends 8 instead of placing it before 7.
    list.GetNext();
    EXPECT_EQ(list.InsertBefore(8), QS_OK);
    EXPECT_EQ(Forward(list), V({4, 6, 5, 7, 8}));
    EXPECT_EQ(Backward(list), V({8, 7, 5, 6, 4}));
    // Before the tail.
    list.GetLast();
    EXPECT_EQ(list.InsertBefore(9), QS_OK);
    EXPECT_EQ(Forward(list), V({4, 6, 5, 7, 9, 8}));
}

TEST(FIFOList, RemoveFindAndMove)
{
    CFIFOList list;
    for (uintptr_t v : {10, 20, 30, 20})
        list.AddTail(v);
    EXPECT_EQ(list.Remove(20), QS_OK);  // first match only; cursor stands after it
    EXPECT_EQ(list.GetCurrentNode()->m_value, 30u);
    EXPECT_EQ(Forward(list), V({10, 30, 20}));
    EXPECT_EQ(list.Remove(99), QS_FAIL);

    FIFONode* n = list.Find(30);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_value, 30u);
    EXPECT_EQ(list.GetCurrentNode(), n);
    // Find(0) does not search; it returns the current node.
    EXPECT_EQ(list.Find(0), n);
    EXPECT_EQ(list.Remove(0), QS_OK);  // removes the current node
    EXPECT_EQ(Forward(list), V({10, 20}));
    EXPECT_EQ(list.Find(99), nullptr);
    EXPECT_EQ(list.GetCurrentNode(), nullptr);

    for (uintptr_t v : {30, 40})
        list.AddTail(v);
    list.Find(30);
    EXPECT_EQ(list.MoveCurrentToHead(), 30u);
    EXPECT_EQ(list.GetCurrentNode()->m_value, 30u);
    EXPECT_EQ(Forward(list), V({30, 10, 20, 40}));
    // The Forward check cleared the cursor, so it is set again. A move to the head that changes
    // nothing must still keep 30 current, because the next call moves it to the tail.
    list.GetFirst();
    EXPECT_EQ(list.MoveCurrentToHead(), 30u);  // already the head
    EXPECT_EQ(list.MoveCurrentToTail(), 30u);
    EXPECT_EQ(Forward(list), V({10, 20, 40, 30}));
    EXPECT_EQ(Backward(list), V({30, 40, 20, 10}));
    list.GetLast();
    EXPECT_EQ(list.MoveCurrentToTail(), 30u);
    EXPECT_EQ(Forward(list), V({10, 20, 40, 30}));
}

TEST(FIFOList, SetCurrentNodeChecksMembership)
{
    CFIFOList a, b;
    a.AddTail(1);
    a.AddTail(2, true);
    b.AddTail(3, true);
    FIFONode* na = a.GetCurrentNode();
    FIFONode* nb = b.GetCurrentNode();
    // Moves the cursor off na, the tail, so that SetCurrentNode has something to change. GetNext
    // giving 0 afterwards shows that the cursor really stands on the tail.
    a.GetFirst();
    EXPECT_EQ(a.SetCurrentNode(na), na);
    EXPECT_EQ(a.GetNext(), 0u);
    a.GetFirst();
    // A node of another list is refused, and the cursor that GetFirst had just set is lost as
    // well.
    EXPECT_EQ(a.SetCurrentNode(nb), nullptr);
    EXPECT_EQ(a.GetCurrentNode(), nullptr);
    EXPECT_EQ(a.SetCurrentNode(nullptr), nullptr);
}

TEST(FIFOList, RemoveAllRemovesEveryNode)
{
    CFIFOList list;
    for (uintptr_t v = 1; v <= 100; v++)
        list.AddTail(v);
    // Sets a cursor first, so the null check below shows that RemoveAll resets it.
    list.GetFirst();
    EXPECT_EQ(list.RemoveAll(), QS_OK);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCurrentNode(), nullptr);
    EXPECT_EQ(list.GetFirst(), 0u);
    EXPECT_EQ(list.AddTail(5), QS_OK);  // usable again; the destructor frees the rest
}

namespace {

// A derived list with larger nodes.
struct BigNode : FIFONode {
    char extra[40];
};

// The list takes the allocation size of its nodes from this virtual call, so a derived list can
// carry extra data behind the base fields. The size must cover the whole node type that callers
// cast to.
class CBigList : public CFIFOList {
public:
    size_t GetNodeSize() override { return sizeof(BigNode); }
};

} // namespace

TEST(FIFOList, DerivedNodeSize)
{
    CBigList list;
    list.AddTail(1, true);
    BigNode* n = (BigNode*)list.GetCurrentNode();
    n->extra[39] = 'x';  // would be out of bounds with base-size nodes
    // Expects the extra bytes to be zero, although nothing in this test has written them.
    EXPECT_EQ(n->extra[0], 0);
    EXPECT_EQ(list.GetFirst(), 1u);
}
