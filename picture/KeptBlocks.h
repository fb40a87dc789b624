// Blocks of memory let go, kept for the next request of about their size: the last
// few of them, each taken by the smallest request it holds (down to a quarter of
// it). Fresh memory costs a page fault per page when first written, so a slideshow
// that takes its buffers from here finds them in place, slide after slide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

class KeptBlocks {
public:
    // The smallest kept block of at least `bytes` and at most four times that, its
    // size in `capacity`; or null.
    void* Take(size_t bytes, size_t& capacity);
    // Keeps a block (of std::malloc or AllocatePixelMemory), in place of the one kept
    // longest when all places are taken, which is freed.
    void Give(void* block, size_t capacity);

private:
    struct Block {
        void* memory = nullptr;
        size_t capacity = 0;
        uint64_t given = 0;  // when it was kept
    };
    static constexpr int kKeptBlocks = 4;
    std::mutex mutex_;
    Block blocks_[kKeptBlocks];
    uint64_t given_ = 0;
};
