#include "vcl/RowWorker.h"

#include <cstring>
#include <utility>

RowWorker::RowWorker(size_t rowBytes, std::function<void(uint8_t* row)> process, std::function<bool()> done)
    : rowBytes_(rowBytes), process_(std::move(process)), isDone_(std::move(done)) {
    for (Batch& batch : batches_) batch.bytes.resize(rowBytes_ * kBatchRows);
    for (int index = 1; index < kBatches; ++index) free_.push_back(index);
    thread_ = std::thread([this] { work(); });
}

RowWorker::~RowWorker() { stop(); }

void RowWorker::Push(const uint8_t* row) {
    if (filling_ < 0) return;
    Batch& batch = batches_[static_cast<size_t>(filling_)];
    std::memcpy(batch.bytes.data() + static_cast<size_t>(batch.rows) * rowBytes_, row, rowBytes_);
    if (++batch.rows == kBatchRows) submit();
}

void RowWorker::Finish() {
    stop();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

// Hands the batch being filled to the worker and takes a free one.
void RowWorker::submit() {
    std::unique_lock<std::mutex> lock(mutex_);
    full_.push_back(filling_);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !free_.empty(); });
    filling_ = free_.back();
    free_.pop_back();
}

// Hands over the rows pushed so far, lets the worker finish them and ends it.
void RowWorker::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (filling_ >= 0 && batches_[static_cast<size_t>(filling_)].rows > 0) full_.push_back(filling_);
        filling_ = -1;
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void RowWorker::work() {
    for (;;) {
        int index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || closing_; });
            if (full_.empty()) return;
            index = full_.front();
            full_.pop_front();
        }
        Batch& batch = batches_[static_cast<size_t>(index)];
        for (int row = 0; row < batch.rows && !Done(); ++row) {
            try {
                process_(batch.bytes.data() + static_cast<size_t>(row) * rowBytes_);
                if (isDone_()) done_.store(true, std::memory_order_release);
            } catch (...) {
                error_ = std::current_exception();
                done_.store(true, std::memory_order_release);
            }
        }
        batch.rows = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(index);
        }
        changed_.notify_all();
    }
}
