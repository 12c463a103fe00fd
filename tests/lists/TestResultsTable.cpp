// The report list's cells: structure on the window thread, writes from many task threads, and
// the coalesced change notification.
#include "lists/ResultsTable.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace pellorin::lists {

// Defined in RowRange's own namespace, so googletest finds it by argument-dependent lookup and
// prints failing ranges as [first,last].
void PrintTo(const RowRange& range, std::ostream* out)
{
    *out << "[" << range.first << "," << range.last << "]";
}

namespace {

using test::Gbk;
using namespace std::chrono_literals;

// A table of rows x columns whose cell (r, c) holds "r:c".
void Fill(ResultsTable& table, int rows, int columns)
{
    // Widths 10, 20, 30 and so on tell the columns apart after they move: column 2 is 30 wide
    // wherever it ends up.
    for (int c = 0; c < columns; ++c)
        table.InsertColumn(c, "title" + std::to_string(c), 10 * (c + 1));
    for (int r = 0; r < rows; ++r) {
        std::vector<Text> cells;
        for (int c = 0; c < columns; ++c)
            cells.push_back(std::to_string(r) + ":" + std::to_string(c));
        table.AppendRow(std::move(cells));
    }
}

// Every cell of the table, row after row.
std::vector<std::vector<Text>> Cells(const ResultsTable& table)
{
    std::vector<std::vector<Text>> cells(table.RowCount());
    for (int r = 0; r < table.RowCount(); ++r)
        for (int c = 0; c < table.ColumnCount(); ++c)
            cells[r].push_back(table.Cell(r, c));
    return cells;
}

TEST(ResultsTable, AppendedRowsAreCutOrPaddedToTheColumns)
{
    ResultsTable table;
    Fill(table, 0, 2);
    // AppendRow returns the new row's index; the third cell has no column and is dropped, while
    // shorter rows are padded with empty cells.
    EXPECT_EQ(table.AppendRow({Gbk("关键词"), "1", "dropped"}), 0);
    EXPECT_EQ(table.AppendRow({"only"}), 1);
    EXPECT_EQ(table.AppendRow({}), 2);
    EXPECT_EQ(Cells(table), (std::vector<std::vector<Text>>{{Gbk("关键词"), "1"}, {"only", ""}, {"", ""}}));
}

struct ColumnCase {
    const char* name;
    bool insert; // else remove
    int position;
    // What InsertColumn or RemoveColumn returned; false means the table was left as it was.
    bool done;
    std::vector<int> sources; // after the change, the old column each column holds; -1 for the new one
};

class ColumnChangeTest : public ::testing::TestWithParam<ColumnCase> { };

TEST_P(ColumnChangeTest, CellsTitlesAndWidthsFollowTheirColumns)
{
    const ColumnCase& c = GetParam();
    ResultsTable table;
    Fill(table, 3, 3);
    // Drains the rows changed by Fill, so the last check sees only what the column change
    // reported.
    table.TakeChangedRows();
    // Traced for InsertMiddle: the new column lands at index 2, so sources is 0, 1, -1, 2, and
    // cell (1, 3) reads 1:2 with width 30.
    EXPECT_EQ(c.insert ? table.InsertColumn(c.position, "new", 5) : table.RemoveColumn(c.position), c.done);
    ASSERT_EQ(table.ColumnCount(), static_cast<int>(c.sources.size()));
    ASSERT_EQ(table.RowCount(), 3);
    for (int column = 0; column < table.ColumnCount(); ++column) {
        const int source = c.sources[column];
        EXPECT_EQ(table.ColumnTitle(column), source < 0 ? "new" : "title" + std::to_string(source)) << column;
        EXPECT_EQ(table.ColumnWidth(column), source < 0 ? 5 : 10 * (source + 1)) << column;
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(table.Cell(row, column), source < 0 ? "" : std::to_string(row) + ":" + std::to_string(source))
                << row << "," << column;
        }
    }
    EXPECT_TRUE(table.TakeChangedRows().empty()) << "a column change is no cell change";
}

// Inserting accepts positions 0 to the column count, removing 0 to the count minus one; any other
// position returns false and changes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnChangeTest,
    ::testing::Values(ColumnCase{"InsertFirst", true, 0, true, {-1, 0, 1, 2}},
        ColumnCase{"InsertMiddle", true, 2, true, {0, 1, -1, 2}},
        ColumnCase{"InsertLast", true, 3, true, {0, 1, 2, -1}},
        ColumnCase{"InsertBehindEnd", true, 4, false, {0, 1, 2}},
        ColumnCase{"InsertNegative", true, -1, false, {0, 1, 2}}, ColumnCase{"RemoveFirst", false, 0, true, {1, 2}},
        ColumnCase{"RemoveMiddle", false, 1, true, {0, 2}}, ColumnCase{"RemoveLast", false, 2, true, {0, 1}},
        ColumnCase{"RemoveBehindEnd", false, 3, false, {0, 1, 2}},
        ColumnCase{"RemoveNegative", false, -1, false, {0, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutsideCase {
    const char* name;
    int row;
    int column;
};

class OutsideCellTest : public ::testing::TestWithParam<OutsideCase> { };

TEST_P(OutsideCellTest, IsIgnoredAndReadsEmpty)
{
    const OutsideCase& c = GetParam();
    ResultsTable table;
    Fill(table, 2, 2);
    table.TakeChangedRows();
    int calls = 0;
    table.SetChangeListener([&] { ++calls; });
    // Each case writes one cell just outside the 2 by 2 table, up to 1 << 30 on both axes.
    table.SetCell(c.row, c.column, "x");
    EXPECT_EQ(table.Cell(c.row, c.column), "");
    EXPECT_EQ(Cells(table), (std::vector<std::vector<Text>>{{"0:0", "0:1"}, {"1:0", "1:1"}}));
    // An ignored write is no change: the listener stays silent and nothing waits to be taken.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(table.TakeChangedRows().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideCellTest,
    ::testing::Values(OutsideCase{"NegativeRow", -1, 0}, OutsideCase{"RowAtCount", 2, 0},
        OutsideCase{"NegativeColumn", 0, -1}, OutsideCase{"ColumnAtCount", 0, 2},
        OutsideCase{"FarOutside", 1 << 30, 1 << 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsTable, ClearDropsRowsAndTheirChangesButKeepsColumns)
{
    ResultsTable table;
    Fill(table, 70, 2);
    table.SetCell(65, 1, "changed");
    table.Clear();
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_EQ(table.ColumnTitle(1), "title1");
    // Reads outside the columns give an empty title and zero width instead of failing.
    EXPECT_EQ(table.ColumnTitle(2), "");
    EXPECT_EQ(table.ColumnWidth(-1), 0);
    table.SetCell(65, 1, "late write of a task"); // ignored
    // Clear also dropped the pending change of row 65 written before it.
    EXPECT_TRUE(table.TakeChangedRows().empty());
    // Row indexes start again from 0 after Clear.
    EXPECT_EQ(table.AppendRow({"a", "b"}), 0);
    EXPECT_EQ(table.Cell(0, 1), "b");
}

TEST(ResultsTable, PageStatusOfEachRow)
{
    using outcome::FailureReason;
    using outcome::PageOutcome;
    using outcome::PageStatus;
    ResultsTable table;
    Fill(table, 70, 2);
    table.TakeChangedRows();
    int calls = 0;
    table.SetChangeListener([&] { ++calls; });

    // The listener is set after a take, so of the status changes below only the first calls it:
    // calls ends at 1 for rows 65 and 3 together.
    EXPECT_EQ(table.PageStatusOf(0), PageStatus::Unread);
    table.SetPageStatus(65, PageStatus::Blocked);
    table.SetPageStatus(3, PageStatus::Results);
    table.SetPageStatus(3, PageStatus::Results);       // no change
    table.SetPageStatus(70, PageStatus::Failed);       // outside: ignored
    table.SetPageStatus(-1, PageStatus::Unrecognised); // outside: ignored
    EXPECT_EQ(table.PageStatusOf(65), PageStatus::Blocked);
    EXPECT_EQ(table.PageStatusOf(3), PageStatus::Results);
    EXPECT_EQ(table.PageStatusOf(70), PageStatus::Unread);
    // A status is part of its row, as the tooltips of its cells are.
    EXPECT_EQ(calls, 1);
    // Only 3 and 65 changed; the repeated Results write and the two outside rows add nothing.
    EXPECT_EQ(table.TakeChangedRows(), (std::vector<RowRange>{{3, 3}, {65, 65}}));
    // Columns come and go without moving the statuses.
    table.InsertColumn(0, "first", 10);
    // Inserting and removing columns shifts cells, but statuses belong to rows, so row 65 keeps
    // Blocked.
    table.RemoveColumn(2);
    EXPECT_EQ(table.PageStatusOf(65), PageStatus::Blocked);

    // The reason of a failure travels with its status; a new reason is a change of the row.
    table.SetPageStatus(5, {PageStatus::Failed, FailureReason::Timeout});
    table.SetPageStatus(5, {PageStatus::Failed, FailureReason::Connect});
    EXPECT_EQ(table.PageOutcomeOf(5), PageOutcome(PageStatus::Failed, FailureReason::Connect));
    EXPECT_EQ(table.PageOutcomeOf(65), PageOutcome(PageStatus::Blocked));
    EXPECT_EQ(table.PageOutcomeOf(70), PageOutcome()) << "outside the table";
    // Row 5 changed twice between takes but is reported once.
    EXPECT_EQ(table.TakeChangedRows(), (std::vector<RowRange>{{5, 5}}));

    // Counted over 70 rows: one each of Blocked, Results and Failed, and the other 67 still
    // Unread.
    const outcome::PageStatusCounts counts = table.CountPageStatuses();
    EXPECT_EQ(counts[PageStatus::Blocked], 1);
    EXPECT_EQ(counts[PageStatus::Results], 1);
    EXPECT_EQ(counts[PageStatus::Failed], 1);
    EXPECT_EQ(counts[PageStatus::Unread], 67);

    table.Clear();
    EXPECT_EQ(table.AppendRow({"a"}), 0);
    EXPECT_EQ(table.PageStatusOf(0), PageStatus::Unread) << "a new row starts unread";
    EXPECT_EQ(table.CountPageStatuses()[PageStatus::Blocked], 0);
}

TEST(ResultsTable, AiCitationsOfRowsWithAnAiAnswer)
{
    ResultsTable table;
    Fill(table, 5, 4);
    table.TakeChangedRows();
    EXPECT_EQ(table.AiCitationsOf(0), std::nullopt);
    table.SetAiCitations(1, {true, false});
    table.SetAiCitations(1, {true, false}); // no change
    table.SetAiCitations(5, {true});        // outside: ignored
    EXPECT_EQ(table.AiCitationsOf(1), (std::vector<bool>{true, false}));
    // Citations hold one flag per position; AiCites reads false past the end of the list, at a
    // negative position, or on a row that has none.
    EXPECT_TRUE(table.AiCites(1, 0));
    EXPECT_FALSE(table.AiCites(1, 1));
    EXPECT_FALSE(table.AiCites(1, 2));
    EXPECT_FALSE(table.AiCites(1, -1));
    EXPECT_FALSE(table.AiCites(0, 0));
    EXPECT_EQ(table.AiCitationsOf(5), std::nullopt);
    // One range for row 1 alone, since the repeated identical list was no change.
    EXPECT_EQ(table.TakeChangedRows(), (std::vector<RowRange>{{1, 1}}));
    table.Clear();
    table.AppendRow({"a"});
    table.AppendRow({"b"});
    EXPECT_EQ(table.AiCitationsOf(1), std::nullopt) << "a new row has none";
}

struct ChangeCase {
    const char* name;
    std::vector<int> rows; // written in this order
    std::vector<RowRange> expected;
};

class ChangedRowsTest : public ::testing::TestWithParam<ChangeCase> { };

TEST_P(ChangedRowsTest, AreTakenAsSortedMergedRanges)
{
    const ChangeCase& c = GetParam();
    ResultsTable table;
    Fill(table, 300, 2);
    table.TakeChangedRows();
    // Each write gives column 1 a text no cell held before, so every write counts as a change.
    for (const int row : c.rows)
        table.SetCell(row, 1, "w" + std::to_string(row));
    EXPECT_EQ(table.TakeChangedRows(), c.expected);
    EXPECT_TRUE(table.TakeChangedRows().empty()) << "a take forgets what it returned";
}

std::vector<int> Interval(int first, int last)
{
    std::vector<int> rows;
    for (int r = first; r <= last; ++r)
        rows.push_back(r);
    return rows;
}

// Traced for UnorderedNeighboursMerge: rows 3, 4, 5, 7, 8 and 9, with 3 written twice, give [3,5]
// and [7,9]; WordEdges shows 63 and 64 merging across a multiple of 64 while 127 and 129 stay
// apart.
INSTANTIATE_TEST_SUITE_P(Cases, ChangedRowsTest,
    ::testing::Values(ChangeCase{"None", {}, {}}, ChangeCase{"One", {7}, {{7, 7}}},
        ChangeCase{"UnorderedNeighboursMerge", {9, 3, 8, 5, 4, 7, 3}, {{3, 5}, {7, 9}}},
        ChangeCase{"FirstAndLastRow", {299, 0}, {{0, 0}, {299, 299}}},
        ChangeCase{"RunAcrossWordBoundaries", Interval(60, 200), {{60, 200}}},
        ChangeCase{"WholeWord", Interval(64, 127), {{64, 127}}},
        ChangeCase{"WordEdges", {63, 64, 127, 129}, {{63, 64}, {127, 127}, {129, 129}}},
        ChangeCase{"EveryOtherRow", {10, 12, 14}, {{10, 10}, {12, 12}, {14, 14}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsTable, UnchangedWriteIsNoChange)
{
    ResultsTable table;
    Fill(table, 2, 2);
    table.TakeChangedRows();
    int calls = 0;
    table.SetChangeListener([&] { ++calls; });
    // The cell already holds 1:1, so the write changes nothing and must not notify.
    table.SetCell(1, 1, "1:1");
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(table.TakeChangedRows().empty());
}

TEST(ResultsTable, ListenerHearsTheFirstChangeAfterEachTakeOutsideTheLock)
{
    ResultsTable table;
    Fill(table, 100, 3);
    std::vector<Text> seen;
    // Reading the table from the listener would deadlock if it ran under the table's lock.
    table.SetChangeListener([&] { seen.push_back(table.Cell(5, 2)); });
    // i % 90 spreads the 1000 writes over rows 5 to 94, the range taken below; only the first
    // write calls the listener, which already sees its own text.
    for (int i = 0; i < 1000; ++i)
        table.SetCell(5 + i % 90, 2, "first burst " + std::to_string(i));
    EXPECT_EQ(seen, std::vector<Text>{"first burst 0"});
    EXPECT_EQ(table.TakeChangedRows(), (std::vector<RowRange>{{5, 94}}));
    // After the take, the next write calls the listener again; the write of row 6 right after it
    // does not.
    table.SetCell(5, 2, "second burst");
    table.SetCell(6, 2, "second burst");
    EXPECT_EQ(seen, (std::vector<Text>{"first burst 0", "second burst"}));
}

TEST(ResultsTable, NewListenerHearsTheNextChange)
{
    ResultsTable table;
    Fill(table, 2, 1);
    int first = 0, second = 0;
    table.SetChangeListener([&] { ++first; });
    table.SetCell(0, 0, "a");
    table.SetChangeListener([&] { ++second; });
    // Setting a listener arms it even without a take, so the second one hears the write of row 1.
    table.SetCell(1, 0, "b"); // no take in between
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(ResultsTable, ReplacingTheListenerWaitsForACallUnderWay)
{
    ResultsTable table;
    Fill(table, 1, 1);
    std::promise<void> entered, release;
    std::atomic<bool> finished{false};
    table.SetChangeListener([&] {
        entered.set_value();
        release.get_future().wait();
        finished = true;
    });
    // The writer enters the listener and stays there until release is set.
    std::thread writer([&] { table.SetCell(0, 0, "x"); });
    entered.get_future().wait();
    // Replacing the listener from a third thread must wait while the old call is under way; it
    // reports whether that call had finished when the replacement returned.
    auto replaced = std::async(std::launch::async, [&] {
        table.SetChangeListener({});
        return finished.load();
    });
    // The model's destructor relies on this: no call of the old listener after the replacement.
    EXPECT_EQ(replaced.wait_for(20ms), std::future_status::timeout);
    release.set_value();
    // True: the replacement returned only after the old listener set finished.
    EXPECT_TRUE(replaced.get());
    writer.join();
}

TEST(ResultsTable, WritesFromManyThreadsAllLandAndAreAllReported)
{
    constexpr int kThreads = 8;
    constexpr int kRows = 2000;
    constexpr int kRounds = 3;
    ResultsTable table;
    Fill(table, kRows, 2);
    table.TakeChangedRows();
    std::atomic<int> calls{0};
    table.SetChangeListener([&] { ++calls; });

    // Counts the window thread too, so the writers start together with its first take.
    std::latch start(kThreads + 1);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // Thread t writes rows t, t+8, t+16 and on; rounds 0, 1, 2 go to columns 0, 1, 0, so
        // column 0 ends with round 2 and column 1 with round 1.
        writers.emplace_back([&, t] {
            start.arrive_and_wait();
            // Neighbouring rows from different threads, so that writes meet in the same bit words.
            for (int round = 0; round < kRounds; ++round)
                for (int row = t; row < kRows; row += kThreads)
                    table.SetCell(row, round % 2, Gbk("第") + std::to_string(round) + "/" + std::to_string(row));
        });
    }
    // The window thread takes and reads while the tasks write.
    std::vector<char> reported(kRows, 0);
    int takes = 0;
    start.arrive_and_wait();
    for (int i = 0; i < 200; ++i) {
        for (const RowRange& range : table.TakeChangedRows())
            for (int row = range.first; row <= range.last; ++row)
                reported[row] = 1;
        ++takes;
        EXPECT_EQ(table.RowCount(), kRows);
        // A read during the writes; its value is not checked.
        table.Cell(i, 0);
    }
    for (std::thread& writer : writers)
        writer.join();
    // A last take after the joins collects what arrived after the loop's takes.
    for (const RowRange& range : table.TakeChangedRows())
        for (int row = range.first; row <= range.last; ++row)
            reported[row] = 1;
    ++takes;

    // Every row must appear in some take, whichever take it fell into.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), 1), kRows);
    EXPECT_GE(calls.load(), 1);
    EXPECT_LE(calls.load(), takes) << "one call per take at most";
    for (int row = 0; row < kRows; ++row) {
        ASSERT_EQ(table.Cell(row, 0), Gbk("第") + "2/" + std::to_string(row));
        ASSERT_EQ(table.Cell(row, 1), Gbk("第") + "1/" + std::to_string(row));
    }
}

TEST(ResultsTable, BurstFromManyThreadsCallsTheListenerOnce)
{
    constexpr int kThreads = 8;
    ResultsTable table;
    Fill(table, 10'000, 1);
    table.TakeChangedRows();
    std::atomic<int> calls{0};
    table.SetChangeListener([&] { ++calls; });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            // RowCount is read on each step while other threads write; it stays 10,000 because no
            // thread adds rows.
            for (int row = t; row < table.RowCount(); row += kThreads)
                table.SetCell(row, 0, "new");
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // No take comes during the burst, so 8 threads and 10,000 writes give a single call and one
    // merged range.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(table.TakeChangedRows(), (std::vector<RowRange>{{0, 9'999}}));
}

} // namespace
} // namespace pellorin::lists
