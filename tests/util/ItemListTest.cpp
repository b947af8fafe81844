/*
 * Checks that the list owns its items and when it lets go of them. Each SCounted raises a counter
 * through a pointer as it is destroyed, which tells an item disposed of from one that was moved or
 * handed over. The counter has to be declared before the list, because items still in the list
 * write to it when the test ends.
 */
#include "CItemList.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// Counts its own destruction so the test sees what the list disposed of.
struct SCounted {
    explicit SCounted(int v, int* d) : value(v), destroyed(d) {}
    ~SCounted() { ++*destroyed; }
    int value;
    int* destroyed;
};

std::vector<int> Values(const CItemList<SCounted>& list)
{
    std::vector<int> values;
    for (int i = 0; i < list.GetCount(); ++i)
        values.push_back(list.GetAt(i)->value);
    return values;
}

TEST(ItemList, AddRemoveKeepsOrderAndDisposes)
{
    int destroyed = 0;
    CItemList<SCounted> list;
    for (int v : {1, 2, 3, 4})
        list.Add(std::make_unique<SCounted>(v, &destroyed));
    list.RemoveAt(1);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(destroyed, 1);
    // Destroys the three items left, which takes the count from 1 to 4.
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(destroyed, 4);
}

TEST(ItemList, RemoveAtOnEmptyOrOutOfRangeDoesNothing)
{
    int destroyed = 0;
    CItemList<SCounted> list;
    list.RemoveAt(0);
    list.Add(std::make_unique<SCounted>(7, &destroyed));
    list.RemoveAt(5);
    list.RemoveAt(-1);
    EXPECT_EQ(Values(list), (std::vector<int>{7}));
    EXPECT_EQ(destroyed, 0);
    // With a single item, index 1 is just past the end and gives null.
    EXPECT_EQ(list.GetAt(1), nullptr);
}

TEST(ItemList, DestroyingTheListDisposesOfEveryItem)
{
    int destroyed = 0;
    {
        // The inner block ends the list's life before the count is read.
        CItemList<SCounted> list;
        for (int v = 0; v < 10; ++v)
            list.Add(std::make_unique<SCounted>(v, &destroyed));
    }
    EXPECT_EQ(destroyed, 10);
}

TEST(ItemList, IndexOfIsByIdentityNotContent)
{
    int destroyed = 0;
    CItemList<SCounted> list;
    list.Add(std::make_unique<SCounted>(5, &destroyed));
    list.Add(std::make_unique<SCounted>(5, &destroyed));
    // Equal in value to both items but a separate object, so finding it would mean that contents
    // were compared.
    const SCounted stranger(5, &destroyed);
    EXPECT_EQ(list.IndexOf(list.GetAt(1)), 1);
    EXPECT_EQ(list.IndexOf(&stranger), -1);
    EXPECT_EQ(CItemList<SCounted>().IndexOf(&stranger), -1);
}

TEST(ItemList, SortUsesThreeWayCompare)
{
    int destroyed = 0;
    CItemList<SCounted> list;
    list.Sort([](const SCounted&, const SCounted&) { return 0; }); // empty: unchanged
    for (int v : {3, 1, 2, 5, 4})
        list.Add(std::make_unique<SCounted>(v, &destroyed));
    // Sorts downwards: for a = 3 and b = 5 the result is 2, and a positive result puts b first.
    list.Sort([](const SCounted& a, const SCounted& b) { return b.value - a.value; });
    EXPECT_EQ(Values(list), (std::vector<int>{5, 4, 3, 2, 1}));
    // Sorting may only move the owning pointers; an item destroyed on the way would show here.
    EXPECT_EQ(destroyed, 0);
}

TEST(ItemList, TakeAtHandsOverWithoutDisposing)
{
    int destroyed = 0;
    CItemList<SCounted> list;
    list.Add(std::make_unique<SCounted>(1, &destroyed));
    list.Add(std::make_unique<SCounted>(2, &destroyed));
    // The caller owns the item from here on, so the count stays 0 until taken itself goes away.
    std::unique_ptr<SCounted> taken = list.TakeAt(0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->value, 1);
    EXPECT_EQ(Values(list), (std::vector<int>{2}));
    EXPECT_EQ(destroyed, 0);
}

} // namespace
