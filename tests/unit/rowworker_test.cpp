// The second thread that processes decoded rows: every row arrives once, in order,
// as it was when pushed; processing stops when no more rows are needed; an error
// comes back to the pushing thread.
#include "vcl/RowWorker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr size_t kRowBytes = 7;
// More than a few batches, the last one partly filled.
constexpr int kRows = 5 * RowWorker::kBatchRows + 3;

// Pushes kRows rows through one buffer changed after each push, every byte of row
// n being n, and waits for them.
void PushRows(RowWorker& worker) {
    std::vector<uint8_t> row(kRowBytes);
    for (int n = 0; n < kRows; ++n) {
        std::fill(row.begin(), row.end(), static_cast<uint8_t>(n));
        worker.Push(row.data());
    }
    worker.Finish();
}

TEST(RowWorker, ProcessesEveryRowOnceInOrderAsPushed) {
    std::vector<int> seen;
    bool whole = true;
    RowWorker worker(
        kRowBytes,
        [&](uint8_t* row) {
            for (size_t i = 0; i < kRowBytes; ++i) whole = whole && row[i] == row[0];
            seen.push_back(row[0]);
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
        kRowBytes, [&](uint8_t* row) { seen.push_back(row[0]); }, [&] { return seen.size() == 20; });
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
            if (row[0] == 30) throw std::runtime_error("row 30");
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

}  // namespace
