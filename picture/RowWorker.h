// Rows handed from a reader to a second thread, which processes them in order
// while the reader goes on decoding: a large picture then takes about the
// decoder's own time where there are two cores or more. The rows go across in
// batches: copies of a reader's rows, or rows it decoded straight into them.
#pragma once

#include "picture/AddressWait.h"
#include "picture/PixelMemory.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

// A thread of the process that runs one piece of work at a time and, between two,
// waits to be given the next: kept after its work, since starting and joining a
// thread for every picture costs about a millisecond under Wine (0.02 ms natively).
class KeptThread {
public:
    // Runs `work` on a kept thread that has none, or on a new one. Raises
    // std::system_error without a thread.
    static KeptThread& Run(std::function<void()> work);
    // Waits until the work has returned; the thread is then free for the next.
    void Join();
    // The threads started so far, kept for the next work once theirs is done.
    static int Started();

private:
    KeptThread() = default;
    void loop();

    std::function<void()> work_;
    // kFree, kGiven (work_ set, not yet done), kDone; written by the side handing over.
    std::atomic<uint32_t> state_{0};
    static constexpr uint32_t kFree = 0, kGiven = 1, kDone = 2;
    HandOverSignal toThread_{std::chrono::microseconds(50)};
    HandOverSignal toOwner_{std::chrono::microseconds(50)};
};

class RowWorker {
public:
    // Raises std::bad_alloc without the memory, std::system_error without a thread.
    // `process` runs on the worker thread for each row pushed, in order, on a copy it
    // may change; `done` (asked there after each row) ends the processing early.
    RowWorker(size_t rowBytes, std::function<void(uint8_t* row)> process, std::function<bool()> done);
    ~RowWorker();
    RowWorker(const RowWorker&) = delete;
    RowWorker& operator=(const RowWorker&) = delete;

    void Push(const uint8_t* row);
    // Room for the next row, for a reader to decode into; Commit then hands it over
    // as Push would a copy.
    uint8_t* NextRow() {
        Batch& batch = batches_[submitted_.load(std::memory_order_relaxed) % kBatches];
        return batch.bytes + static_cast<size_t>(batch.rows) * rowBytes_;
    }
    // Room for `count` rows from NextRow on, in the batch being filled; null when it
    // has less.
    uint8_t* NextRows(int count) {
        const int filled = batches_[submitted_.load(std::memory_order_relaxed) % kBatches].rows;
        return filled + count <= batchRows_ ? NextRow() : nullptr;
    }
    void Commit();
    // True once `done` has said so, or processing failed: no more rows are needed.
    bool Done() const { return done_.load(std::memory_order_acquire); }
    // Waits until every row pushed is processed; raises what processing raised.
    void Finish();

    // The most rows a batch holds: fewer where rows are wide, as a batch holds about
    // kBatchBytes (at least one row), so that the rows on their way take memory as
    // the drawn picture does, however wide the source is.
    static constexpr int kBatchRows = 64;
    static constexpr size_t kBatchBytes = size_t{1} << 20;
    int BatchRows() const { return batchRows_; }

private:
    static constexpr int kBatches = 3;
    struct Batch {
        uint8_t* bytes = nullptr;
        int rows = 0;
    };

    void submit();
    void work();
    void process(Batch& batch);
    void stop();

    size_t rowBytes_;
    int batchRows_;
    std::function<void(uint8_t*)> process_;
    std::function<bool()> isDone_;
    PixelMemory memory_;  // the batches' rows, kept for the next picture's
    std::array<Batch, kBatches> batches_;
    // Batch n goes to slot n % kBatches. The pusher fills slot `submitted_` while
    // fewer than kBatches batches are on their way; the worker processes them in
    // turn. Each side writes its own count only, so a hand-over takes no lock.
    std::atomic<uint32_t> submitted_{0};
    std::atomic<uint32_t> completed_{0};
    std::atomic<bool> closing_{false};  // no more batches come
    bool stopped_ = false;              // the pushing thread's: stop has run
    std::atomic<bool> done_{false};
    std::exception_ptr error_;  // what processing raised, handed over by Finish
    // A side waiting for the other spins this long before it sleeps: the next batch
    // often comes within it, and a sleeping thread takes a while to wake, longer in
    // a virtual machine. A longer spin mostly burns the core while the other side
    // works on (0.5 ms: 122 ms of CPU for a 6000 x 4000 photo drawn on 1920 x 1080,
    // 0.05 ms: 110, in the same wall time).
    static constexpr std::chrono::microseconds kSpin{50};
    HandOverSignal toWorker_{kSpin};  // a batch submitted, or closing
    HandOverSignal toPusher_{kSpin};  // a batch completed
    KeptThread* thread_ = nullptr;
};
