// A progressive picture's coefficients take one large block per component, 88 MB
// for 5120 x 2880 at 4:4:4, and fresh memory of that size can cost more to touch
// than the decoding itself where page faults are dear (272 ms for 88 MB on the
// machine this was measured on): large blocks are kept for the next picture.
#include "picture/JpegMemory.h"

#include "picture/PixelMemory.h"

#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

constexpr size_t kKeptFrom = size_t{1} << 20;
constexpr size_t kSizeBytes = 64;  // before a large block, keeping it aligned for SIMD code

}  // namespace

void LimitJpegMemory(jpeg_common_struct* info, long bytes) { info->mem->max_memory_to_use = bytes; }

extern "C" {

void* jpeg_get_small(j_common_ptr, size_t bytes) { return std::malloc(bytes); }
void jpeg_free_small(j_common_ptr, void* block, size_t) { std::free(block); }

// A large block begins with its own size, which may be more than asked for (a kept
// block serves requests down to a quarter of it), since libjpeg frees a block with
// the size it asked for.
void* jpeg_get_large(j_common_ptr, size_t bytes) {
    if (bytes < kKeptFrom) return std::malloc(bytes);
    size_t capacity = 0;
    auto* block = static_cast<uint8_t*>(KeptMemory::Shared().Take(bytes + kSizeBytes, capacity));
    if (!block) {
        capacity = bytes + kSizeBytes;
        block = static_cast<uint8_t*>(AllocatePixelMemory(capacity));
        if (!block) return nullptr;
    }
    std::memcpy(block, &capacity, sizeof capacity);
    return block + kSizeBytes;
}

void jpeg_free_large(j_common_ptr, void* object, size_t bytes) {
    if (bytes < kKeptFrom) return std::free(object);
    uint8_t* block = static_cast<uint8_t*>(object) - kSizeBytes;
    size_t capacity = 0;
    std::memcpy(&capacity, block, sizeof capacity);
    KeptMemory::Shared().Give(block, capacity);
}

size_t jpeg_mem_available(j_common_ptr info, size_t, size_t wanted, size_t allocated) {
    const long limit = info->mem->max_memory_to_use;
    if (limit == 0) return wanted;
    return static_cast<size_t>(limit) > allocated ? static_cast<size_t>(limit) - allocated : 0;
}

// Never called while jpeg_mem_available grants all: there is no backing store.
void jpeg_open_backing_store(j_common_ptr info, void*, long) {
    info->err->msg_code = JERR_NO_BACKING_STORE;
    info->err->error_exit(info);
}

long jpeg_mem_init(j_common_ptr) { return 0; }
void jpeg_mem_term(j_common_ptr) {}

}  // extern "C"
