// DynArray growth, index checks and refusals.
#include "Utilities/DynArray.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
// These tests fill small arrays and check count, capacity, storage pointer and contents after each
// operation. Where a refusal is expected, a ReportCapture stands first in the test, and its log is
// compared with the assertion's place in the header named here. Those places are plain numbers in
// the calls, so an edit that shifts the assertions in the header has to be followed here. Most
// arrays come from Filled, which leaves count equal to capacity.
constexpr const char* kFile = "Utilities/DynArray.h";

struct Vertex44
{
    // Eleven floats make 44 bytes, a size that is not a power of two, so a wrong element stride
    // shows up in the first and last fields.
    float values[11];
};
static_assert(sizeof(Vertex44) == 44);

// The constructor argument is a capacity and the count starts at 0, so the values are appended.
// Reserving exactly their number means no Add here has to grow.
DynArray<int> Filled(std::initializer_list<int> values)
{
    DynArray<int> a(static_cast<int>(values.size()));
    for (int v : values)
    {
        a.Add(v);
    }
    return a;
}
} // namespace

TEST(DynArrayTest, GrowsToHalfAgainOfTheNeededCount)
{
    ReportCapture reports;
    DynArray<int> a(4);
    EXPECT_EQ(a.GetCapacity(), 4);
    // AddN returns the count before the call, which is the index of the first new element. Five
    // needed elements do not fit in 4, so capacity becomes 5 + 5/2 = 7 in whole numbers.
    EXPECT_EQ(a.AddN(5), 0);
    EXPECT_EQ(a.GetCount(), 5);
    EXPECT_EQ(a.GetCapacity(), 7);
    // Counts 6 and 7 still fit in 7. The eighth element needs room, and 8 + 8/2 gives 12.
    const int expected_counts[] = {6, 7, 8};
    const int expected_capacities[] = {7, 7, 12};
    for (int i = 0; i < 3; ++i)
    {
        a.Add(100 + i);
        EXPECT_EQ(a.GetCount(), expected_counts[i]);
        EXPECT_EQ(a.GetCapacity(), expected_capacities[i]);
    }
    EXPECT_EQ(a[5], 100);
    EXPECT_EQ(a[7], 102);

    DynArray<int> empty(0);
    // The half is rounded down, so a needed count of 1 gives 1 + 0 = 1.
    empty.SetSize(1);
    EXPECT_EQ(empty.GetCapacity(), 1);
    EXPECT_EQ(empty.GetCount(), 1);
    DynArray<int> defaulted;
    EXPECT_EQ(defaulted.GetData(), nullptr);
    EXPECT_EQ(defaulted.GetCapacity(), 0);
    EXPECT_EQ(defaulted.GetCount(), 0);
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(DynArrayTest, GrowingKeepsElementsAndShrinkingOnlyThroughSetCapacity)
{
    // Starting from 2, fifty adds reallocate at counts 3, 5, 8, 13, 20, 31 and 47, so early
    // elements are carried over several times.
    DynArray<Vertex44> a(2);
    for (int i = 0; i < 50; ++i)
    {
        Vertex44 v{};
        v.values[0] = static_cast<float>(i);
        v.values[10] = static_cast<float>(-i);
        a.Add(v);
    }
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(a[i].values[0], static_cast<float>(i));
        EXPECT_EQ(a[i].values[10], static_cast<float>(-i));
    }
    const int capacity = a.GetCapacity();
    Vertex44* storage = a.GetData();
    // Lowering the count must leave the storage alone: the same pointer and capacity are expected
    // after both calls.
    a.SetSize(3);
    a.Clear();
    EXPECT_EQ(a.GetCapacity(), capacity);
    EXPECT_EQ(a.GetData(), storage);
}

TEST(DynArrayTest, SetCapacityBelowTheCountReportsAndKeepsTheFirstElements)
{
    ReportCapture reports;
    DynArray<int> a = Filled({1, 2, 3, 4, 5});
    // The call succeeds although it cuts elements off: it reports once, then lowers count and
    // capacity together to 2.
    EXPECT_TRUE(a.SetCapacity(2));
    EXPECT_EQ(reports.CountAssertions(kFile, 172), 1);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetCapacity(), 2);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);

    reports.Clear();
    DynArray<int> b = Filled({7, 8});
    // Capacity 0 gives the storage up altogether, so the pointer becomes null. The log was cleared
    // before, so the count of one belongs to this call.
    EXPECT_TRUE(b.SetCapacity(0));
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCapacity(), 0);
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(reports.CountAssertions(kFile, 172), 1);
    // Usable again afterwards.
    b.Add(9);
    EXPECT_EQ(b[0], 9);
}

TEST(DynArrayTest, RemoveFastMovesTheLastElementIntoTheGap)
{
    ReportCapture reports;
    DynArray<int> a = Filled({10, 20, 30, 40});
    // Order is not kept: 40 takes the place of 20, giving 10, 40, 30.
    a.RemoveFast(1);
    ASSERT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[1], 40);
    EXPECT_EQ(a[2], 30);
    // Index 2 is now the last element, so nothing has to move and only the count drops.
    a.RemoveFast(2);
    ASSERT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a[1], 40);
    // With two elements left, 2 is the first index past the end. Each bad index adds one report
    // and leaves the array as it was.
    for (int bad : {-1, 2, 100})
    {
        a.RemoveFast(bad);
    }
    EXPECT_EQ(reports.CountAssertions(kFile, 132), 3);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[1], 40);
}

TEST(DynArrayTest, OutOfRangeIndicesAreReportedAndTouchNoElement)
{
    ReportCapture reports;
    DynArray<int> a = Filled({1, 2, 3});
    const int before_capacity = a.GetCapacity();
    a[3] = 99;  // write form, one past the end
    a[-1] = 98; // write form, negative
    EXPECT_EQ(reports.CountAssertions(kFile, 90), 2);
    // The const reference selects the read form of the operator, which has an assertion of its
    // own, so reads and writes are counted apart.
    const DynArray<int>& read = a;
    (void)read[3];
    (void)read[1000];
    EXPECT_EQ(reports.CountAssertions(kFile, 83), 2);
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.GetCapacity(), before_capacity);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
    // An empty array with no storage: the access lands in scratch, not at null.
    DynArray<int> empty;
    empty[0] = 5;
    EXPECT_EQ(empty.GetCount(), 0);
}

TEST(DynArrayTest, AddOfItsOwnElementCopiesBeforeGrowing)
{
    DynArray<Vertex44> a(1);
    Vertex44 v{};
    v.values[3] = 42.0f;
    a.Add(v);
    ASSERT_EQ(a.GetCount(), a.GetCapacity()); // full: the next Add reallocates
    for (int i = 0; i < 6; ++i)
    {
        // The argument refers to the array's own storage, which growing replaces. Counts 2, 4 and
        // 7 reallocate here (to 3, 6 and 10), so the value must be taken before the old storage
        // goes.
        a.Add(a[0]);
        EXPECT_EQ(a[a.GetCount() - 1].values[3], 42.0f);
    }
    EXPECT_EQ(a.GetCount(), 7);
}

TEST(DynArrayTest, NegativeAndOverflowingSizesAreRefused)
{
    ReportCapture reports;
    DynArray<int> a = Filled({1, 2});
    const int capacity = a.GetCapacity();
    EXPECT_FALSE(a.SetSize(-1));
    EXPECT_FALSE(a.SetCapacity(-5));
    EXPECT_EQ(a.AddN(-3), 2);
    // The sum 2 + INT_MAX does not fit in an int. As with a negative number, AddN adds nothing and
    // returns the unchanged count.
    EXPECT_EQ(a.AddN(INT_MAX), 2);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetCapacity(), capacity);
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(reports.Errors().size(), 4u);
    // Built after the errors are counted, so a report from this constructor is not among the four.
    DynArray<int> negative(-4);
    EXPECT_EQ(negative.GetCapacity(), 0);
    EXPECT_EQ(negative.GetData(), nullptr);
}

TEST(DynArrayTest, MoveTransfersStorage)
{
    DynArray<int> a = Filled({4, 5, 6});
    int* storage = a.GetData();
    // The pointer is noted before the move, so equality shows that the storage changed hands and
    // no element was copied.
    DynArray<int> b(std::move(a));
    EXPECT_EQ(b.GetData(), storage);
    EXPECT_EQ(b.GetCount(), 3);
    EXPECT_EQ(a.GetData(), nullptr); // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(a.GetCount(), 0);
    int sum = 0;
    for (int v : b)
    {
        sum += v;
    }
    EXPECT_EQ(sum, 15);
}
