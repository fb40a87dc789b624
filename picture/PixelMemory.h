// Memory for pixels and the other large blocks of a picture on its way to the
// screen (file bytes, libjpeg's coefficients, rows between threads, surfaces):
// taken and given back through one function each, and kept between pictures in
// one store with a byte budget.
//
// Fresh memory costs a page fault per page when first written (about 3 ms per MB
// on the machines this was measured on), so a slideshow that takes its blocks from
// the store finds them in place, slide after slide. What the budget does not hold
// goes back to the system at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// A block of at least `bytes` (one at least), on Linux in huge pages when it is
// large. Null without the memory. Given back with FreePixelMemory and the same size.
void* AllocatePixelMemory(size_t bytes);
void FreePixelMemory(void* block, size_t bytes);

// Blocks let go, kept for the next request of about their size: each is taken by
// the smallest request it holds (down to a quarter of it). Together they hold at
// most the budget's bytes; a block given when the budget is full takes the place of
// those kept longest, and one larger than the budget is freed at once.
class KeptMemory {
public:
    // What the store keeps at least: the blocks of a large photograph.
    static constexpr size_t kLeastBudget = size_t{128} << 20;

    explicit KeptMemory(size_t budget = kLeastBudget) : budget_(budget) {}
    // Frees what it keeps.
    ~KeptMemory();
    KeptMemory(const KeptMemory&) = delete;
    KeptMemory& operator=(const KeptMemory&) = delete;

    // The store of the process. Never destroyed, so that a block given back at exit
    // still has somewhere to go.
    static KeptMemory& Shared();

    // Room for four frames of 32-bit pixels of the largest screen a picture is drawn
    // on, where that is more than the least budget; blocks beyond it are freed.
    void SetLargestScreen(int width, int height);
    size_t Budget() const;
    size_t KeptBytes() const;

    // The smallest kept block of at least `bytes` and at most four times that, its
    // real size in `capacity`; or null.
    void* Take(size_t bytes, size_t& capacity);
    // Keeps a block of AllocatePixelMemory of `capacity` bytes, or frees it.
    void Give(void* block, size_t capacity);

private:
    struct Block {
        void* memory = nullptr;
        size_t capacity = 0;
        uint64_t given = 0;  // when it was kept
    };
    static constexpr int kBlocks = 16;

    // Drops the blocks kept longest until `room` more bytes fit in the budget and a
    // place is free; what was dropped goes to `dropped`.
    Block* makeRoom(size_t room, Block (&dropped)[kBlocks]);

    mutable std::mutex mutex_;
    size_t budget_;
    size_t kept_ = 0;
    uint64_t given_ = 0;
    Block blocks_[kBlocks];
};

// Pixel memory of one user that only grows, taken from a store and given back to
// it when released.
class PixelMemory {
public:
    explicit PixelMemory(KeptMemory& store = KeptMemory::Shared()) : store_(&store) {}
    ~PixelMemory() { Release(); }
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    // At least `count` pixels; their content is undefined after a growth. Null
    // without the memory for it.
    uint32_t* Reserve(size_t count);
    // Grows as Reserve does, keeping the first `kept` pixels.
    uint32_t* Grow(size_t count, size_t kept);
    void Release();
    uint32_t* Pixels() const { return pixels_; }
    // In pixels: the block's whole size, which may be more than was asked for.
    size_t Capacity() const { return capacity_; }

private:
    KeptMemory* store_;
    uint32_t* pixels_ = nullptr;
    size_t capacity_ = 0;
};
