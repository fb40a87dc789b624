/*
 * Supplies pixel memory and keeps blocks let go for reuse. PixelMemory asks its store for a block
 * first and turns to AllocatePixelMemory when none fits; Release gives the block back to the
 * store, which stays within a byte budget by dropping its oldest blocks. One mutex guards the
 * store's places and totals. A size travels with each block, because FreePixelMemory needs it to
 * tell a mapping from a heap block.
 */
#include "picture/PixelMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

#if defined(__linux__)
constexpr size_t kHugePage = size_t{2} << 20;

// Whole huge pages: a partly advised last one would come in small pages.
size_t HugePages(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
#endif

}  // namespace

// On Linux a large block is mapped by itself, so that freeing it unmaps it: from the
// heap it could stay with the process after it is freed.
void* AllocatePixelMemory(size_t bytes) {
    // malloc may answer null for zero bytes, which callers would take for a failure.
    bytes = std::max<size_t>(bytes, 1);
#if defined(__linux__)
    if (bytes >= kHugePage) {
        // Rounding up and the extra huge page below would otherwise wrap around to a small size.
        if (bytes > std::numeric_limits<size_t>::max() - 2 * kHugePage) return nullptr;
        const size_t rounded = HugePages(bytes);
        // Mapped a huge page more, then trimmed to a huge page's alignment.
        void* mapped = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        const auto start = reinterpret_cast<uintptr_t>(mapped);
        // For 5 MB, 6 MB are needed and 8 MB mapped. If the mapping starts at 3 MB, the block
        // starts at 4 MB, and 1 MB is unmapped before it and 1 MB after it.
        const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > start) munmap(mapped, aligned - start);
        if (aligned + rounded < start + rounded + kHugePage)
            munmap(reinterpret_cast<void*>(aligned + rounded), start + kHugePage - aligned);
        void* block = reinterpret_cast<void*>(aligned);
        madvise(block, rounded, MADV_HUGEPAGE);
        return block;
    }
#endif
    return std::malloc(bytes);
}

void FreePixelMemory(void* block, [[maybe_unused]] size_t bytes) {
    if (!block) return;
#if defined(__linux__)
    // The same test and rounding as at allocation, so `bytes` has to lead to the same result: a
    // block of 5 MB is unmapped as 6 MB.
    if (std::max<size_t>(bytes, 1) >= kHugePage) {
        munmap(block, HugePages(bytes));
        return;
    }
#else
    static_cast<void>(bytes);  // a block of malloc knows its size
#endif
    std::free(block);
}

KeptMemory::~KeptMemory() {
    for (Block& block : blocks_) FreePixelMemory(block.memory, block.capacity);
}

KeptMemory& KeptMemory::Shared() {
    // Never deleted, so blocks can still be given back while the program's static objects are
    // destroyed.
    static KeptMemory* shared = new KeptMemory;
    return *shared;
}

void KeptMemory::SetLargestScreen(int width, int height) {
    const size_t frame = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4;
    Block dropped[kBlocks];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Room for four 32-bit frames of the screen, but no less than kLeastBudget: 3840 x 2160
        // asks for 132,710,400 bytes.
        budget_ = std::max(kLeastBudget, 4 * frame);
        int count = 0;
        // kept_ is the sum of the held capacities, so while it is above the budget there is a
        // block to drop.
        while (kept_ > budget_) {
            Block* oldest = nullptr;
            for (Block& block : blocks_)
                if (block.memory && (!oldest || block.given < oldest->given)) oldest = &block;
            kept_ -= oldest->capacity;
            dropped[count++] = std::exchange(*oldest, Block{});
        }
    }
    // Freed after the lock is released, so that other threads do not wait for the unmapping;
    // unused entries are null and passed over.
    for (Block& block : dropped) FreePixelMemory(block.memory, block.capacity);
}

size_t KeptMemory::Budget() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return budget_;
}

size_t KeptMemory::KeptBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_;
}

void* KeptMemory::Take(size_t bytes, size_t& capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    Block* best = nullptr;
    // The tightest fit leaves larger blocks for larger requests. A request for 10 MB may take a
    // block of 40 MB but not one of 48 MB, most of which would lie idle.
    for (Block& block : blocks_)
        if (block.memory && block.capacity >= bytes && block.capacity / 4 <= bytes &&
            (!best || block.capacity < best->capacity))
            best = &block;
    if (!best) return nullptr;
    void* memory = best->memory;
    capacity = best->capacity;
    kept_ -= best->capacity;
    *best = Block{};
    return memory;
}

// Takes over the block, which may be freed before this returns: one larger than the whole budget
// is not kept.
void KeptMemory::Give(void* block, size_t capacity) {
    if (!block) return;
    Block dropped[kBlocks];
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (capacity <= budget_) {
            Block* place = makeRoom(capacity, dropped);
            *place = Block{block, capacity, ++given_};
            kept_ += capacity;
            kept = true;
        }
    }
    if (!kept) FreePixelMemory(block, capacity);
    for (Block& old : dropped) FreePixelMemory(old.memory, old.capacity);
}

// Called with the mutex held and `room` within the budget. With a budget of 100, blocks of 40 (the
// oldest) and 50 kept and 30 coming, the 40 is dropped, since 90 + 30 is too much and 50 + 30
// fits. Dropped blocks go to the caller, to be freed outside the lock.
KeptMemory::Block* KeptMemory::makeRoom(size_t room, Block (&dropped)[kBlocks]) {
    int count = 0;
    for (;;) {
        Block* free = nullptr;
        Block* oldest = nullptr;
        for (Block& block : blocks_) {
            if (!block.memory) {
                free = free ? free : &block;
            } else if (!oldest || block.given < oldest->given) {
                oldest = &block;
            }
        }
        if (free && kept_ + room <= budget_) return free;
        if (!oldest) return free;  // nothing left to drop: room is within the budget
        kept_ -= oldest->capacity;
        dropped[count++] = *oldest;
        *oldest = Block{};
    }
}

uint32_t* PixelMemory::Reserve(size_t count) {
    if (count <= capacity_ && pixels_) return pixels_;
    // The old block goes back first, so the store may reuse it or drop it; the contents are lost,
    // and after a failure nothing is held.
    Release();
    count = std::max<size_t>(count, 1);
    if (count > std::numeric_limits<size_t>::max() / sizeof(uint32_t)) return nullptr;
    size_t bytes = 0;
    auto* pixels = static_cast<uint32_t*>(store_->Take(count * sizeof(uint32_t), bytes));
    if (!pixels) {
        bytes = count * sizeof(uint32_t);
        pixels = static_cast<uint32_t*>(AllocatePixelMemory(bytes));
        if (!pixels) return nullptr;
    }
    pixels_ = pixels;
    capacity_ = bytes / sizeof(uint32_t);
    return pixels_;
}

// Unlike Reserve, preserves the first `kept` pixels, and on failure leaves the present block
// untouched. Both blocks exist during the copy; after the swap `grown` holds the old one.
uint32_t* PixelMemory::Grow(size_t count, size_t kept) {
    if (count <= capacity_ && pixels_) return pixels_;
    PixelMemory grown(*store_);
    if (!grown.Reserve(count)) return nullptr;
    if (pixels_) std::memcpy(grown.pixels_, pixels_, std::min(kept, capacity_) * sizeof(uint32_t));
    std::swap(pixels_, grown.pixels_);
    std::swap(capacity_, grown.capacity_);
    return pixels_;
}

void PixelMemory::Release() {
    if (pixels_) store_->Give(pixels_, capacity_ * sizeof(uint32_t));
    pixels_ = nullptr;
    capacity_ = 0;
}
