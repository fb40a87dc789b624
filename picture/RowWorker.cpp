#include "picture/RowWorker.h"

#include "picture/AddressWait.h"

#include <chrono>
#include <cstring>
#include <new>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// A side waiting for the other spins this long before it sleeps: the next batch
// often comes within it, and a sleeping thread takes a while to wake, longer in a
// virtual machine.
constexpr std::chrono::microseconds kSpin{500};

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
    const uint32_t next = submitted_.load(std::memory_order_relaxed) + 1;
    submitted_.store(next);
    signal(toWorker_);
    waitUntil(toPusher_, [this, next] { return next - completed_.load() < kBatches; });
}

// Hands over the rows pushed so far, lets the worker finish them and ends it.
void RowWorker::stop() {
    if (stopped_) return;
    stopped_ = true;
    if (!thread_.joinable()) return;
    if (batches_[submitted_.load(std::memory_order_relaxed) % kBatches].rows > 0) submitted_.fetch_add(1);
    closing_.store(true);
    signal(toWorker_);
    thread_.join();
}

void RowWorker::work() {
    for (uint32_t next = 0;; ++next) {
        waitUntil(toWorker_, [this, next] { return next != submitted_.load() || closing_.load(); });
        if (next == submitted_.load()) return;  // closing, with every batch done
        process(batches_[next % kBatches]);
        completed_.store(next + 1);
        signal(toPusher_);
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

// Spins a little, then sleeps until `ready` holds. The signal is read before
// `ready` is asked, and the other side changes it after the state and before it
// looks for sleepers, so a sleep on the signal read ends at once if anything
// changed since.
void RowWorker::waitUntil(std::atomic<uint32_t>& signal, const std::function<bool()>& ready) {
    const auto spinEnd = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        const uint32_t seen = signal.load();
        if (ready()) return;
        if (std::chrono::steady_clock::now() < spinEnd) {
            Pause();
            continue;
        }
        sleepers_.fetch_add(1);
        WaitWhileEqual(signal, seen);
        sleepers_.fetch_sub(1);
    }
}

void RowWorker::signal(std::atomic<uint32_t>& signal) {
    signal.fetch_add(1);
    if (sleepers_.load() > 0) WakeAll(signal);
}
