// Rows handed from a reader to a second thread, which processes them in order
// while the reader goes on decoding: a large picture then takes about the
// decoder's own time where there are two cores or more. The rows go across in
// batches of copies, since a reader's row buffer is its own.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RowWorker {
public:
    // `process` runs on the worker thread for each row pushed, in order, on a copy it
    // may change; `done` (asked there after each row) ends the processing early.
    RowWorker(size_t rowBytes, std::function<void(uint8_t* row)> process, std::function<bool()> done);
    ~RowWorker();
    RowWorker(const RowWorker&) = delete;
    RowWorker& operator=(const RowWorker&) = delete;

    void Push(const uint8_t* row);
    // True once `done` has said so, or processing failed: no more rows are needed.
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // Waits until every row pushed is processed; raises what processing raised.
    void Finish();

    static constexpr int kBatchRows = 64;

private:
    static constexpr int kBatches = 3;
    struct Batch {
        std::vector<uint8_t> bytes;
        int rows = 0;
    };

    void submit();
    void work();
    void stop();

    size_t rowBytes_;
    std::function<void(uint8_t*)> process_;
    std::function<bool()> isDone_;
    std::array<Batch, kBatches> batches_;
    int filling_ = 0;        // the batch rows are copied into, the pushing thread's
    std::deque<int> full_;   // batches waiting for the worker, in order
    std::vector<int> free_;  // batches ready for rows
    bool closing_ = false;   // no more batches come
    std::atomic<bool> done_{false};
    std::exception_ptr error_;  // what processing raised, handed over by Finish
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};
