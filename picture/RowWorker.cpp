/*
 * Runs a row callback on a second thread while the pushing thread fills the next batch. The
 * batches form a ring: submitted_ and completed_ count batches handed over and finished, and a
 * count modulo kBatches picks the slot, so a slot belongs to one thread at a time. Threads come
 * from a process-wide free list and return to it on Join, so a new one starts only when none is
 * free.
 */
#include "picture/RowWorker.h"

#include "picture/AddressWait.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Rows per batch for rows of `rowBytes`: whole groups of 16 where a batch holds
// more, since a JPEG is decoded 8 or 16 rows at a time straight into the batches.
int RowsPerBatch(size_t rowBytes) {
    const size_t fit = RowWorker::kBatchBytes / std::max<size_t>(rowBytes, 1);
    const int rows = static_cast<int>(std::clamp<size_t>(fit, 1, RowWorker::kBatchRows));
    // When 40 rows fit and kBatchRows allows them, the batch takes 32; when only 10 fit, it takes
    // 10.
    return rows >= 16 ? rows / 16 * 16 : rows;
}

// The kept threads without work. Never destroyed: they wait to the end of the process.
struct FreeThreads {
    std::mutex mutex;
    std::vector<KeptThread*> free;
    int started = 0;
};

FreeThreads& freeThreads() {
    static FreeThreads* const threads = new FreeThreads;
    return *threads;
}

}  // namespace

KeptThread& KeptThread::Run(std::function<void()> work) {
    FreeThreads& threads = freeThreads();
    KeptThread* thread = nullptr;
    {
        const std::lock_guard<std::mutex> lock(threads.mutex);
        if (!threads.free.empty()) {
            thread = threads.free.back();
            threads.free.pop_back();
        }
    }
    if (!thread) {
        auto started = std::unique_ptr<KeptThread>(new KeptThread);
        // Detached because the thread never ends; ownership is released only once it has started,
        // so a failed start frees the object.
        std::thread([kept = started.get()] { kept->loop(); }).detach();
        thread = started.release();
        const std::lock_guard<std::mutex> lock(threads.mutex);
        ++threads.started;
    }
    thread->work_ = std::move(work);
    // Stored after work_ is set, since loop() calls work_ as soon as it sees kGiven.
    thread->state_.store(kGiven);
    thread->toThread_.Notify();
    return *thread;
}

void KeptThread::Join() {
    toOwner_.WaitUntil([this] { return state_.load() == kDone; });
    // Cleared before the thread is listed as free, because another Run may take it at once and set
    // its own work.
    work_ = nullptr;
    state_.store(kFree);
    FreeThreads& threads = freeThreads();
    const std::lock_guard<std::mutex> lock(threads.mutex);
    threads.free.push_back(this);
}

int KeptThread::Started() {
    FreeThreads& threads = freeThreads();
    const std::lock_guard<std::mutex> lock(threads.mutex);
    return threads.started;
}

void KeptThread::loop() {
    for (;;) {
        toThread_.WaitUntil([this] { return state_.load() == kGiven; });
        work_();
        state_.store(kDone);
        toOwner_.Notify();
    }
}

RowWorker::RowWorker(size_t rowBytes, std::function<void(uint8_t* row)> process, std::function<bool()> done)
    : rowBytes_(rowBytes), batchRows_(RowsPerBatch(rowBytes)), process_(std::move(process)), isDone_(std::move(done)) {
    const size_t batchBytes = rowBytes_ * static_cast<size_t>(batchRows_);
    // Reserve is given units of four bytes, rounded up: 10 bytes ask for 3.
    auto* rows = reinterpret_cast<uint8_t*>(memory_.Reserve((batchBytes * kBatches + 3) / 4));
    if (!rows) throw std::bad_alloc();
    for (size_t index = 0; index < kBatches; ++index) batches_[index].bytes = rows + index * batchBytes;
    thread_ = &KeptThread::Run([this] { work(); });
}

RowWorker::~RowWorker() { stop(); }

void RowWorker::Push(const uint8_t* row) {
    std::memcpy(NextRow(), row, rowBytes_);
    Commit();
}

void RowWorker::Commit() {
    if (stopped_) return;
    if (++batches_[submitted_.load(std::memory_order_relaxed) % kBatches].rows == batchRows_) submit();
}

void RowWorker::Finish() {
    stop();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

// Hands the batch being filled to the worker and waits for a free slot.
void RowWorker::submit() {
    const uint32_t next = submitted_.load(std::memory_order_relaxed) + 1;
    submitted_.store(next);
    toWorker_.Notify();
    // The next slot last held batch next - kBatches, so it can be refilled once that one is
    // completed.
    toPusher_.WaitUntil([this, next] { return next - completed_.load() < kBatches; });
}

// Hands over the rows pushed so far, lets the worker finish them and ends it.
void RowWorker::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (!thread_) return;
    if (batches_[submitted_.load(std::memory_order_relaxed) % kBatches].rows > 0) submitted_.fetch_add(1);
    // Set after the last partial batch is counted; the other way round the worker could see
    // closing first and leave those rows undone.
    closing_.store(true);
    toWorker_.Notify();
    std::exchange(thread_, nullptr)->Join();
}

void RowWorker::work() {
    for (uint32_t next = 0;; ++next) {
        toWorker_.WaitUntil([this, next] { return next != submitted_.load() || closing_.load(); });
        if (next == submitted_.load()) return;  // closing, with every batch done
        process(batches_[next % kBatches]);
        completed_.store(next + 1);
        toPusher_.Notify();
    }
}

void RowWorker::process(Batch& batch) {
    // Once done, the remaining rows are skipped, but work() still counts their batches as
    // completed, so a waiting pusher wakes.
    for (int row = 0; row < batch.rows && !Done(); ++row) {
        try {
            process_(batch.bytes + static_cast<size_t>(row) * rowBytes_);
            if (isDone_()) done_.store(true, std::memory_order_release);
        } catch (...) {
            // Kept for Finish, which reads it only after the join; the destructor drops it.
            error_ = std::current_exception();
            done_.store(true, std::memory_order_release);
        }
    }
    batch.rows = 0;
}
