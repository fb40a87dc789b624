// The second thread that processes decoded rows: every row arrives once, in order,
// as it was when pushed or written into the worker's room; processing stops when
// no more rows are needed; an error comes back to the pushing thread.
#include "picture/RowWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr size_t kRowBytes = 7;
// More than a few batches, the last one partly filled.
constexpr int kRows = 5 * RowWorker::kBatchRows + 3;

// Row n: n in its first two bytes, the low byte of n in the others.
int RowNumber(const uint8_t* row) { return row[0] | row[1] << 8; }
bool RowIsWhole(const uint8_t* row) {
    for (size_t i = 2; i < kRowBytes; ++i)
        if (row[i] != row[0]) return false;
    return true;
}

// Hands over kRows rows and waits for them: every third written straight into the
// worker's room, the others pushed from one buffer changed after each push.
void PushRows(RowWorker& worker) {
    std::vector<uint8_t> buffer(kRowBytes);
    for (int n = 0; n < kRows; ++n) {
        uint8_t* row = n % 3 == 0 ? worker.NextRow() : buffer.data();
        std::fill(row, row + kRowBytes, static_cast<uint8_t>(n));
        row[1] = static_cast<uint8_t>(n >> 8);
        if (n % 3 == 0) {
            worker.Commit();
        } else {
            worker.Push(row);
        }
    }
    worker.Finish();
}

TEST(RowWorker, ProcessesEveryRowOnceInOrderAsPushed) {
    std::vector<int> seen;
    bool whole = true;
    RowWorker worker(
        kRowBytes,
        [&](uint8_t* row) {
            whole = whole && RowIsWhole(row);
            seen.push_back(RowNumber(row));
        },
        [] { return false; });
    PushRows(worker);
    std::vector<int> expected(kRows);
    for (int n = 0; n < kRows; ++n) expected[static_cast<size_t>(n)] = n;
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(whole);
    EXPECT_FALSE(worker.Done());
}

TEST(RowWorker, StopsOnceNoMoreRowsAreNeeded) {
    std::vector<int> seen;
    RowWorker worker(
        kRowBytes, [&](uint8_t* row) { seen.push_back(RowNumber(row)); }, [&] { return seen.size() == 20; });
    PushRows(worker);
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(seen.back(), 19);
    EXPECT_TRUE(worker.Done());
}

TEST(RowWorker, AnErrorInProcessingReachesThePushingThread) {
    int processed = 0;
    RowWorker worker(
        kRowBytes,
        [&](uint8_t* row) {
            if (RowNumber(row) == 30) throw std::runtime_error("row 30");
            ++processed;
        },
        [] { return false; });
    try {
        PushRows(worker);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "row 30");
    }
    EXPECT_EQ(processed, 30);
    EXPECT_TRUE(worker.Done());
}

// Each side in turn waits for the other, asleep, and must be woken: the pusher
// pauses between batches, and the worker on the first row of some batches.
constexpr std::chrono::milliseconds kPause{5};  // longer than a side spins before it sleeps

TEST(RowWorker, WakesASideThatSleeps) {
    std::vector<int> seen;
    auto pushed = std::async(std::launch::async, [&seen] {
        RowWorker worker(
            kRowBytes,
            [&seen](uint8_t* row) {
                if (RowNumber(row) % (2 * RowWorker::kBatchRows) == 0) std::this_thread::sleep_for(kPause);
                seen.push_back(RowNumber(row));
            },
            [] { return false; });
        std::vector<uint8_t> row(kRowBytes);
        for (int n = 0; n < kRows; ++n) {
            if (n % (3 * RowWorker::kBatchRows) == 0) std::this_thread::sleep_for(kPause);
            row[0] = static_cast<uint8_t>(n);
            row[1] = static_cast<uint8_t>(n >> 8);
            worker.Push(row.data());
        }
        worker.Finish();
    });
    if (pushed.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "a wake-up was missed: the hand-over hangs";
        std::_Exit(1);  // the hung threads cannot be joined
    }
    pushed.get();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kRows));
    for (int n = 0; n < kRows; ++n) EXPECT_EQ(seen[static_cast<size_t>(n)], n);
}

// Left without Finish (the reader raised): the worker ends with the object.
TEST(RowWorker, EndsWithoutFinish) {
    int processed = 0;
    {
        RowWorker worker(
            kRowBytes, [&](uint8_t*) { ++processed; }, [] { return false; });
        std::vector<uint8_t> row(kRowBytes);
        for (int n = 0; n < 2 * RowWorker::kBatchRows + 1; ++n) worker.Push(row.data());
    }
    EXPECT_EQ(processed, 2 * RowWorker::kBatchRows + 1);
}

// A batch holds about a mebibyte of rows, at least one and at most kBatchRows, in
// whole groups of 16 where it holds more: the rows of a very wide picture on their
// way take a few of its rows, not 64 of them.
TEST(RowWorker, BatchesHoldAboutAMebibyteOfRows) {
    const struct {
        size_t rowBytes;
        int rows;
    } cases[] = {{7, 64},     {16384, 64},  {16385, 48},  {18000, 48},        {65536, 16},
                 {65537, 15}, {100000, 10}, {1 << 20, 1}, {(1 << 20) + 1, 1}, {4 << 20, 1}};
    for (const auto& batch : cases) {
        int processed = 0;
        RowWorker worker(
            batch.rowBytes, [&](uint8_t* row) { processed += row[batch.rowBytes - 1] == 7; }, [] { return false; });
        EXPECT_EQ(worker.BatchRows(), batch.rows) << batch.rowBytes;
        for (int n = 0; n < 3 * batch.rows + 1; ++n) {
            uint8_t* row = worker.NextRow();
            row[batch.rowBytes - 1] = 7;
            worker.Commit();
        }
        worker.Finish();
        EXPECT_EQ(processed, 3 * batch.rows + 1) << batch.rowBytes;
    }
}

// The thread of a finished worker is kept and takes the next worker's rows: one
// thread for any number of pictures drawn one after another, a second at most while
// two workers run at once. Each worker still gets every row of its own.
TEST(RowWorker, TheNextWorkerTakesTheThreadOfTheLastOne) {
    const auto drawOnce = [](std::vector<int>& seen) {
        RowWorker worker(
            kRowBytes, [&](uint8_t* row) { seen.push_back(RowNumber(row)); }, [] { return false; });
        PushRows(worker);
        worker.Finish();
    };
    std::vector<int> first;
    drawOnce(first);
    const int started = KeptThread::Started();
    EXPECT_GE(started, 1);
    for (int picture = 0; picture < 5; ++picture) {
        std::vector<int> seen;
        drawOnce(seen);
        EXPECT_EQ(seen.size(), static_cast<size_t>(kRows)) << picture;
        EXPECT_EQ(seen, first) << picture;
    }
    EXPECT_EQ(KeptThread::Started(), started);

    std::vector<int> outerRows, innerRows;
    {
        RowWorker outer(
            kRowBytes, [&](uint8_t* row) { outerRows.push_back(RowNumber(row)); }, [] { return false; });
        drawOnce(innerRows);
        PushRows(outer);
        outer.Finish();
    }
    // One more at most: threads kept from earlier tests of the process may serve.
    EXPECT_LE(KeptThread::Started(), started + 1);
    EXPECT_EQ(outerRows, first);
    EXPECT_EQ(innerRows, first);
}

}  // namespace
