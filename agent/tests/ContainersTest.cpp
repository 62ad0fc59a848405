/*
 * Tests the core containers: ordering, lookup and relinking in TList and TSortedList,
 * TListThreadSafe under concurrent use, and how TQueue and TSlot wait, close, abort and time out.
 * Timed waits run on a manual clock that ContainersOnManualClock switches on. AdvanceUntilReady
 * moves that clock forward in steps until the waiting future finishes, so a timeout is reached by
 * advancing the clock, not by the time passing. Items turns a list into a vector so that its order
 * can be compared in one check.
 */
#include "core/TList.h"
#include "core/TListThreadSafe.h"
#include "core/TQueue.h"
#include "core/TSlot.h"
#include "core/TSortedList.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace VekAgent;

namespace {

// Item type for the sorted-list test. Compare orders by Key alone, so two plugins with the same
// Key are neither less nor greater than each other.
struct Plugin {
    int Key;
    std::string Name;
    bool Compare(const Plugin* other) const { return Key < other->Key; }
};

// Follows GetNext from the head and copies each item in forward order; an empty list gives an
// empty vector.
template <typename T>
std::vector<T> Items(TList<T>& list)
{
    std::vector<T> items;
    for (auto* node = list.GetHead(); node; node = node->GetNext())
        items.push_back(node->GetItem());
    return items;
}

// Advances the manual clock until a future is ready.
template <typename F>
auto AdvanceUntilReady(F& future)
{
    // Checks the future every 2 ms of real time and moves the manual clock by 10 each time it is
    // not ready, until the Pop or Take inside passes its limit and returns.
    while (future.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        Platform::AdvanceClock(10);
    return future.get();
}

class ContainersOnManualClock : public ::testing::Test {
protected:
    // Starts the manual clock at 1000. TearDown restores the real clock, so later tests that wait
    // on real time are not left on a frozen clock.
    void SetUp() override { Platform::UseManualClock(1000); }
    void TearDown() override { Platform::UseRealClock(); }
};

// Positions count from 0. An index below 0, at or past the count, or any index on an empty list
// gives null rather than a node.
TEST(TList, GetAtOutsideTheListIsNull)
{
    TList<int> list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    list.Add(10, false);
    list.Add(20, false);
    EXPECT_EQ(list.GetAt(1)->GetItem(), 20);
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

// With true as the second argument, Add skips an item already in the list (here the same pointer);
// with false it always appends. Each Remove takes out one matching node and returns false once
// none is left, and head and tail are then null.
TEST(TList, AddWithReplaceFindsTheSamePointer)
{
    int a = 0;
    TList<int*> list;
    list.Add(&a, true);
    list.Add(&a, true);
    EXPECT_EQ(list.GetCount(), 1);
    list.Add(&a, false);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_FALSE(list.Remove(&a));
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
}

// Two empty lists are equal. Otherwise the lengths must match and the items must match position by
// position, so [1,2] and [1,3] differ.
TEST(TList, EqualsComparesLengthAndOrder)
{
    TList<int> a, b;
    EXPECT_TRUE(a.Equals(b));
    a.Add(1, false);
    EXPECT_FALSE(a.Equals(b));
    b.Add(1, false);
    EXPECT_TRUE(a.Equals(b));
    a.Add(2, false);
    b.Add(3, false);
    EXPECT_FALSE(a.Equals(b));
}

TEST(TList, SwapRelinksNeighboursHeadAndTail)
{
    // Positions to swap in a list 0..4, and the order that results.
    const struct {
        int A, B;
        std::vector<int> Expected;
    } cases[] = {
        {0, 1, {1, 0, 2, 3, 4}}, {1, 0, {1, 0, 2, 3, 4}}, {0, 4, {4, 1, 2, 3, 0}},
        {3, 4, {0, 1, 2, 4, 3}}, {1, 3, {0, 3, 2, 1, 4}},
    };
    for (const auto& c : cases) {
        TList<int> list;
        for (int i = 0; i < 5; ++i)
            list.Add(i, false);
        // Swap takes nodes found by GetAt. The cases cover neighbours in both argument orders,
        // head with tail, the tail with its neighbour, and nodes with one node between them.
        list.Swap(list.GetAt(c.A), list.GetAt(c.B));
        EXPECT_EQ(Items(list), c.Expected) << c.A << "," << c.B;
        // The backward chain agrees with the forward one.
        std::vector<int> backward;
        // Rebuilding the order from the tail through GetPrevious must give the same list, which
        // would catch a swap that relinked only the forward pointers.
        for (auto* node = list.GetTail(); node; node = node->GetPrevious())
            backward.insert(backward.begin(), node->GetItem());
        EXPECT_EQ(backward, c.Expected);
    }
}

TEST(TSortedList, EqualKeysKeepTheirOrderOfAdding)
{
    Plugin first{1, "first"}, second{2, "second"}, third{1, "third"};
    TSortedList<Plugin*> list;
    list.Add(&first, false);
    list.Add(&second, false);
    list.Add(&third, false);
    std::vector<std::string> names;
    for (Plugin* plugin : Items<Plugin*>(list))
        names.push_back(plugin->Name);
    // "third" has Key 1 like "first", so it goes after "first" and before "second" (Key 2). Equal
    // keys keep the order in which they were added.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "third", "second"}));
}

TEST(TListThreadSafe, ConcurrentAddsAndRemovesKeepTheCount)
{
    TListThreadSafe<int> list;
    std::vector<std::thread> threads;
    // Each of the 4 threads adds 500 values and removes the 250 with odd i, so 4 × 250 remain. The
    // values t*1000+i differ between threads, so no thread removes another thread's item.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&list, t] {
            for (int i = 0; i < 500; ++i) {
                list.Add(t * 1000 + i, false);
                if (i % 2)
                    list.Remove(t * 1000 + i);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(list.GetCount(), 4 * 250);
}

TEST_F(ContainersOnManualClock, QueuePopTimesOutAndStaysUsable)
{
    TQueue<int*> queue;
    // Pop(500) on an empty queue returns null once the clock passes its limit. The Push that
    // follows is still delivered, so the queue keeps working after a timeout.
    auto pop = std::async(std::launch::async, [&] { return queue.Pop(500); });
    EXPECT_EQ(AdvanceUntilReady(pop), nullptr);
    int item = 7;
    queue.Push(&item);
    EXPECT_EQ(queue.Pop(500), &item);
}

TEST(TQueue, PopWithoutLimitWaitsForPushThenCloseThenClearReopens)
{
    TQueue<int*> queue;
    int a = 1, b = 2;
    // Pop(0) waits with no limit, and returns only when the Push arrives.
    auto waiting = std::async(std::launch::async, [&] { return queue.Pop(0); });
    queue.Push(&a);
    EXPECT_EQ(waiting.get(), &a);
    queue.Push(&b);
    EXPECT_EQ(queue.Pop(0), &b);

    auto closed = std::async(std::launch::async, [&] { return queue.Pop(0); });
    // Close wakes a waiting Pop with null, and every later Pop returns null without waiting. Clear
    // below reopens the queue for new pushes.
    queue.Close();
    EXPECT_EQ(closed.get(), nullptr);
    EXPECT_EQ(queue.Pop(0), nullptr); // closed: at once
    EXPECT_TRUE(queue.IsClosed());

    queue.Clear();
    EXPECT_FALSE(queue.IsClosed());
    queue.Push(&a);
    EXPECT_EQ(queue.Pop(0), &a);
}

// A push that lands while Pop is timing out is found by Pop or stays queued:
// it is never lost with a reset event.
TEST(TQueue, NoPushIsLostAroundATimeOut)
{
    // Items start at 1 because a Pop that times out returns 0. The very short Pop(1) limit keeps
    // timing out while the producer runs, and the loop ends only after all 2000 pushes have been
    // received. At the end nothing is queued and the event is not left set.
    TQueue<intptr_t> queue;
    constexpr int kItems = 2000;
    std::thread producer([&] {
        for (intptr_t i = 1; i <= kItems; ++i)
            queue.Push(i);
    });
    int received = 0;
    while (received < kItems) {
        if (queue.Pop(1) != 0)
            ++received;
    }
    producer.join();
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_FALSE(queue.GetEvent().IsSet());
}

TEST(TSlot, PutOnAnOccupiedSlotKeepsTheFirstValue)
{
    TSlot<int> slot;
    EXPECT_TRUE(slot.IsEmpty());
    // A Put on an occupied slot returns false and leaves the first value in place. Take(0) hands
    // that value over and empties the slot.
    EXPECT_TRUE(slot.Put(1));
    EXPECT_FALSE(slot.Put(2));
    EXPECT_EQ(slot.Take(0), 1);
    EXPECT_TRUE(slot.IsEmpty());
}

TEST(TSlot, TakeAfterAbortReturnsTheEmptyValueAtOnce)
{
    TSlot<bool> slot;
    auto waiting = std::async(std::launch::async, [&] { return slot.Take(0); });
    // Abort wakes a waiting Take with the empty value (false for bool). After an abort, a Put is
    // not delivered: Take returns the empty value at once.
    slot.Abort();
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(slot.IsAborted());
    slot.Put(true);
    EXPECT_FALSE(slot.Take(0));
}

TEST_F(ContainersOnManualClock, SlotTakeTimesOutOnTheClock)
{
    TSlot<int*> slot;
    // Take(300) returns null after the manual clock passes its limit, and the slot is not marked
    // aborted: a timeout is not an abort.
    auto take = std::async(std::launch::async, [&] { return slot.Take(300); });
    EXPECT_EQ(AdvanceUntilReady(take), nullptr);
    EXPECT_FALSE(slot.IsAborted());
}

} // namespace
