/*
 * Passes memory blocks from one user to the next under one mutex. Give stamps a block with a
 * rising counter as it stores it, and Take empties the place it takes from, so a block is never
 * handed out twice.
 */
#include "picture/KeptBlocks.h"

#include <cstdlib>

void* KeptBlocks::Take(size_t bytes, size_t& capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    Block* best = nullptr;
    for (Block& block : blocks_)
        if (block.memory && block.capacity >= bytes && block.capacity / 4 <= bytes &&
            (!best || block.capacity < best->capacity))
            best = &block;
    if (!best) return nullptr;
    void* memory = best->memory;
    capacity = best->capacity;
    *best = Block{};
    return memory;
}

void KeptBlocks::Give(void* block, size_t capacity) {
    void* dropped = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Block* place = &blocks_[0];
        // An empty place wins over a full one; among full places the lowest stamp, the block kept
        // longest, gives way.
        for (Block& kept : blocks_)
            if (!kept.memory || (place->memory && kept.given < place->given)) place = &kept;
        dropped = place->memory;
        *place = Block{block, capacity, ++given_};
    }
    std::free(dropped);
}
