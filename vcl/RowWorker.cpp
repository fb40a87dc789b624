#include "vcl/RowWorker.h"

#include <cstring>
#include <new>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// A short wait in a spin, which leaves the core's resources to a sibling thread.
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 64; ++i) _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

RowWorker::RowWorker(size_t rowBytes, std::function<void(uint8_t* row)> process, std::function<bool()> done)
    : rowBytes_(rowBytes), process_(std::move(process)), isDone_(std::move(done)) {
    const size_t batchBytes = rowBytes_ * kBatchRows;
    auto* rows = reinterpret_cast<uint8_t*>(memory_.Reserve((batchBytes * kBatches + 3) / 4));
    if (!rows) throw std::bad_alloc();
    for (size_t index = 0; index < kBatches; ++index) batches_[index].bytes = rows + index * batchBytes;
    thread_ = std::thread([this] { work(); });
}

RowWorker::~RowWorker() { stop(); }

void RowWorker::Push(const uint8_t* row) {
    std::memcpy(NextRow(), row, rowBytes_);
    Commit();
}

void RowWorker::Commit() {
    if (stopped_) return;
    if (++batches_[submitted_.load(std::memory_order_relaxed) % kBatches].rows == kBatchRows) submit();
}

void RowWorker::Finish() {
    stop();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

// Hands the batch being filled to the worker and waits for a free slot.
void RowWorker::submit() {
    const uint64_t next = submitted_.load(std::memory_order_relaxed) + 1;
    submitted_.store(next);
    wake();
    waitUntil([this, next] { return next - completed_.load() < kBatches; });
}

// Hands over the rows pushed so far, lets the worker finish them and ends it.
void RowWorker::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (!thread_.joinable()) return;
    if (batches_[submitted_.load(std::memory_order_relaxed) % kBatches].rows > 0) submitted_.fetch_add(1);
    closing_.store(true);
    wake();
    thread_.join();
}

void RowWorker::work() {
    for (uint64_t next = 0;; ++next) {
        waitUntil([this, next] { return next < submitted_.load() || closing_.load(); });
        if (next == submitted_.load()) return;  // closing, with every batch done
        process(batches_[next % kBatches]);
        completed_.store(next + 1);
        wake();
    }
}

void RowWorker::process(Batch& batch) {
    for (int row = 0; row < batch.rows && !Done(); ++row) {
        try {
            process_(batch.bytes + static_cast<size_t>(row) * rowBytes_);
            if (isDone_()) done_.store(true, std::memory_order_release);
        } catch (...) {
            error_ = std::current_exception();
            done_.store(true, std::memory_order_release);
        }
    }
    batch.rows = 0;
}

// Spins a little, then sleeps until woken. A side counts itself asleep before it
// looks at `ready` under the lock, and the other side looks for sleepers after it
// changed its count, so a wake-up is never missed.
void RowWorker::waitUntil(const std::function<bool()>& ready) {
    const auto spinEnd = std::chrono::steady_clock::now() + kSpin;
    while (!ready()) {
        if (std::chrono::steady_clock::now() < spinEnd) {
            Pause();
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        sleepers_.fetch_add(1);
        changed_.wait(lock, ready);
        sleepers_.fetch_sub(1);
        return;
    }
}

void RowWorker::wake() {
    if (sleepers_.load() == 0) return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}
