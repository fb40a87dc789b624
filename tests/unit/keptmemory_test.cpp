// Memory kept across pictures: pixel blocks let go are reused by the next, and
// files read into such blocks hold exactly their own bytes.
#include "base/Files.h"
#include "base/SysUtils.h"
#include "picture/FileBytes.h"
#include "picture/FileGraphic.h"
#include "picture/Jpeg.h"
#include "picture/Png.h"
#include "picture/Surface.h"
#include "picture/WebP.h"

#include "tests/unit/PictureFormats.h"
#include "tests/unit/PictureSupport.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// The largest difference of one channel between two pixels.
int ChannelDistance(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8)
        largest =
            std::max(largest, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
    return largest;
}

TEST(PixelMemory, ABlockLetGoServesTheNextOfItsSizeAndNeverOneInUse) {
    constexpr size_t kCount = 1234567;  // a size no other block has
    PixelMemory other;
    uint32_t* first = nullptr;
    {
        PixelMemory memory;
        first = memory.Reserve(kCount);
        ASSERT_NE(first, nullptr);
        for (size_t i = 0; i < kCount; ++i) first[i] = static_cast<uint32_t>(i) | 0x80000000u;
        EXPECT_NE(other.Reserve(kCount), first) << "a block in use is not handed out again";
    }
    PixelMemory tiny;
    EXPECT_NE(tiny.Reserve(16), first) << "a small request leaves the large block kept";
    PixelMemory next;
    uint32_t* reused = next.Reserve(kCount);
    ASSERT_EQ(reused, first) << "the block let go is reused";
    // Kept, not given back to the system and mapped afresh: what it held is there.
    for (size_t i : {size_t{0}, kCount / 2, kCount - 1})
        EXPECT_EQ(reused[i], static_cast<uint32_t>(i) | 0x80000000u) << i;
    PixelMemory again;
    EXPECT_NE(again.Reserve(kCount), first) << "a block taken again is not handed out twice";
}

// libjpeg's large blocks (a progressive picture's coefficients) go through the
// memory functions of Jpeg.cpp, which keep them for the next picture.
extern "C" void* jpeg_get_large(j_common_ptr, size_t bytes);
extern "C" void jpeg_free_large(j_common_ptr, void* block, size_t bytes);

TEST(JpegMemory, ALargeBlockLetGoServesTheNextPicture) {
    constexpr size_t kBytes = 3456789;  // a size no other block has
    auto* first = static_cast<uint8_t*>(jpeg_get_large(nullptr, kBytes));
    ASSERT_NE(first, nullptr);
    first[0] = 1;
    first[kBytes - 1] = 2;
    jpeg_free_large(nullptr, first, kBytes);
    auto* next = static_cast<uint8_t*>(jpeg_get_large(nullptr, kBytes));
    EXPECT_EQ(next, first) << "the block let go is reused";
    auto* another = static_cast<uint8_t*>(jpeg_get_large(nullptr, kBytes));
    EXPECT_NE(another, next) << "a block taken again is not handed out twice";
    jpeg_free_large(nullptr, another, kBytes);
    jpeg_free_large(nullptr, next, kBytes);
}

// A kept block serves a smaller request, and afterwards a request of its own size
// again: it is kept at the size it has, not at the size last asked of it.
TEST(JpegMemory, AKeptBlockKeepsItsSizeThroughASmallerRequest) {
    constexpr size_t kBytes = 48 << 20;  // larger than other blocks, even halved
    void* first = jpeg_get_large(nullptr, kBytes);
    jpeg_free_large(nullptr, first, kBytes);
    void* smaller = jpeg_get_large(nullptr, kBytes / 2);
    EXPECT_EQ(smaller, first);
    jpeg_free_large(nullptr, smaller, kBytes / 2);
    void* again = jpeg_get_large(nullptr, kBytes);
    EXPECT_EQ(again, first);
    jpeg_free_large(nullptr, again, kBytes);
}

// A kept block serves a request of half its size, and then one of its whole size
// again: it is recorded at the size it has, not at the size asked of it last.
TEST(KeptMemory, AKeptBlockKeepsItsSizeThroughASmallerRequest) {
    KeptMemory store;
    constexpr size_t kCount = 3 << 20;
    uint32_t* first = nullptr;
    for (const size_t count : {kCount, kCount / 2, kCount}) {
        PixelMemory memory(store);
        uint32_t* pixels = memory.Reserve(count);
        ASSERT_NE(pixels, nullptr) << count;
        if (!first) first = pixels;
        EXPECT_EQ(pixels, first) << count;
        EXPECT_EQ(memory.Capacity(), kCount) << count;
    }
}

// Blocks let go are kept up to the budget, those kept longest dropped first; a block
// larger than the whole budget is not kept at all.
TEST(KeptMemory, KeepsAtMostItsBudgetDroppingTheOldestFirst) {
    constexpr size_t kMiB = size_t{1} << 20;
    KeptMemory store(10 * kMiB);
    void* blocks[4] = {};
    const size_t sizes[4] = {4 * kMiB, 3 * kMiB, 2 * kMiB, 3 * kMiB};
    for (int i = 0; i < 4; ++i) {
        blocks[i] = AllocatePixelMemory(sizes[i]);
        ASSERT_NE(blocks[i], nullptr);
    }
    for (int i = 0; i < 3; ++i) store.Give(blocks[i], sizes[i]);
    EXPECT_EQ(store.KeptBytes(), 9 * kMiB);
    store.Give(blocks[3], sizes[3]);  // 12 MiB: the 4 MiB block, kept longest, goes
    EXPECT_EQ(store.KeptBytes(), 8 * kMiB);
    size_t capacity = 0;
    EXPECT_EQ(store.Take(4 * kMiB, capacity), nullptr) << "the oldest block was dropped";
    void* large = AllocatePixelMemory(11 * kMiB);
    ASSERT_NE(large, nullptr);
    store.Give(large, 11 * kMiB);
    EXPECT_EQ(store.KeptBytes(), 8 * kMiB) << "a block beyond the budget is freed, the others stay";
    EXPECT_EQ(store.Take(11 * kMiB, capacity), nullptr);
    EXPECT_EQ(store.Take(2 * kMiB, capacity), blocks[2]) << "the smallest block that serves";
    EXPECT_EQ(capacity, 2 * kMiB);
    store.Give(blocks[2], capacity);
    EXPECT_EQ(store.KeptBytes(), 8 * kMiB);
}

// A kept block serves requests from its own size down to a quarter of it, no smaller
// (a smaller picture would hold memory it does not use) and no larger.
TEST(KeptMemory, ABlockServesRequestsDownToAQuarterOfItsSize) {
    const struct {
        size_t capacity, request;
        bool served;
    } cases[] = {
        {4000, 4000, true}, {4000, 3999, true}, {4000, 2000, true},  {4000, 1999, true},
        {4000, 1000, true}, {4000, 999, false}, {4000, 4001, false}, {4000, 1, false},
        {4003, 1000, true}, {4003, 999, false}, {64, 16, true},      {64, 15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.request) + " of " + std::to_string(c.capacity));
        KeptMemory store;
        void* block = AllocatePixelMemory(c.capacity);
        ASSERT_NE(block, nullptr);
        store.Give(block, c.capacity);
        size_t capacity = 0;
        void* taken = store.Take(c.request, capacity);
        EXPECT_EQ(taken, c.served ? block : nullptr);
        if (taken) {
            EXPECT_EQ(capacity, c.capacity);
            EXPECT_EQ(store.KeptBytes(), 0u);
            FreePixelMemory(taken, capacity);
        } else {
            EXPECT_EQ(store.KeptBytes(), c.capacity);
        }
    }
}

// Blocks that fill the budget to the byte are all kept; one byte more drops the one
// kept longest.
TEST(KeptMemory, BlocksFillingTheBudgetExactlyAreAllKept) {
    const struct {
        const char* what;
        std::vector<size_t> sizes;  // given in this order
        size_t budget;
        size_t kept;     // bytes kept afterwards
        size_t dropped;  // how many of the first given are gone
    } cases[] = {
        {"one block of the whole budget", {1000}, 1000, 1000, 0},
        {"three blocks to the byte", {400, 300, 300}, 1000, 1000, 0},
        {"one byte beyond", {400, 300, 301}, 1000, 601, 1},
        {"sixteen blocks to the byte", std::vector<size_t>(16, 64), 1024, 1024, 0},
        {"a block beyond the budget", {1001}, 1000, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeptMemory store(c.budget);
        std::vector<void*> blocks;
        for (const size_t size : c.sizes) {
            blocks.push_back(AllocatePixelMemory(size));
            ASSERT_NE(blocks.back(), nullptr);
            store.Give(blocks.back(), size);
        }
        EXPECT_EQ(store.KeptBytes(), c.kept);
        for (size_t i = 0; i < blocks.size(); ++i) {
            size_t capacity = 0;
            void* taken = store.Take(c.sizes[i], capacity);
            if (i < c.dropped) {
                EXPECT_EQ(taken, nullptr) << "block " << i << " dropped";
            } else {
                EXPECT_NE(taken, nullptr) << "block " << i << " kept";
            }
            // What was taken goes back to the system.
            if (taken) FreePixelMemory(taken, capacity);
        }
        EXPECT_EQ(store.KeptBytes(), 0u);
    }
}

// The budget is four frames of the largest screen, or the least budget where that
// is more; a smaller budget drops what it no longer holds.
TEST(KeptMemory, TheBudgetFollowsTheLargestScreen) {
    const struct {
        int width, height;
        size_t budget;
    } cases[] = {{1920, 1080, KeptMemory::kLeastBudget},
                 {3840, 2160, KeptMemory::kLeastBudget},
                 {5120, 2880, size_t{4} * 5120 * 2880 * 4},
                 {7680, 4320, size_t{4} * 7680 * 4320 * 4},
                 {0, 0, KeptMemory::kLeastBudget}};
    for (const auto& screen : cases) {
        KeptMemory store;
        store.SetLargestScreen(screen.width, screen.height);
        EXPECT_EQ(store.Budget(), screen.budget) << screen.width << "x" << screen.height;
    }
    KeptMemory store;
    store.SetLargestScreen(7680, 4320);
    constexpr size_t kBlock = size_t{100} << 20;
    for (int i = 0; i < 2; ++i) store.Give(AllocatePixelMemory(kBlock), kBlock);
    EXPECT_EQ(store.KeptBytes(), 2 * kBlock);
    store.SetLargestScreen(1920, 1080);
    EXPECT_EQ(store.KeptBytes(), kBlock);
}

TEST(PixelMemory, GrowingKeepsThePixelsHeld) {
    PixelMemory memory;
    uint32_t* pixels = memory.Reserve(1000);
    ASSERT_NE(pixels, nullptr);
    for (uint32_t i = 0; i < 1000; ++i) pixels[i] = i * 7919u;
    pixels = memory.Grow(3 << 20, SIZE_MAX);
    ASSERT_NE(pixels, nullptr);
    EXPECT_GE(memory.Capacity(), size_t{3} << 20);
    for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(pixels[i], i * 7919u) << i;
}

// Files of sizes around the kept blocks' (larger, smaller, empty, not a multiple
// of a pixel), each read while the one before is let go or still held.
TEST(FileBytes, EachReadHoldsExactlyItsFilesBytes) {
    TempFolder folder;
    const size_t sizes[] = {5000001, 123, 0, 4999998, 9000003, 1};
    std::shared_ptr<const FileBytes> held;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        std::string bytes(sizes[i], '\0');
        for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>((at * 31 + i) % 251);
        const std::string path = folder.path("file" + std::to_string(i));
        files::writeAllReplacing(path, bytes);
        const std::shared_ptr<const FileBytes> read = FileBytes::Read(path);
        ASSERT_EQ(read->size(), bytes.size()) << i;
        EXPECT_TRUE(read->view() == bytes) << i;
        if (held) {
            EXPECT_NE(held->data(), read->data()) << "memory still held is not read into";
        }
        if (i % 2 == 0) held = read;  // every other one stays held while the next is read
    }
}

// A file larger than the largest asked for is refused before any memory is taken
// for it; one of exactly that size is read whole.
TEST(FileBytes, AFileBeyondTheLargestIsRefusedBeforeAnyMemoryIsTaken) {
    TempFolder folder;
    for (const size_t size : {size_t{0}, size_t{1}, size_t{3333333}}) {
        SCOPED_TRACE(size);
        const std::string path = folder.path("file" + std::to_string(size));
        files::writeAllReplacing(path, std::string(size, 'x'));
        if (size > 0) {
            const size_t kept = KeptMemory::Shared().KeptBytes();
            EXPECT_EQ(FileBytes::Read(path, size - 1), nullptr);
            EXPECT_EQ(KeptMemory::Shared().KeptBytes(), kept) << "no memory was taken and let go";
        }
        const std::shared_ptr<const FileBytes> read = FileBytes::Read(path, size);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->size(), size);
    }
}

// The bytes of a picture file read as a string take the file's size only.
TEST(FileBytes, APictureFileReadAsAStringTakesItsSizeOnly) {
    TempFolder folder;
    for (const size_t size : {size_t{0}, size_t{1}, size_t{5000001}, size_t{9000003}}) {
        SCOPED_TRACE(size);
        const std::string path = folder.path("file" + std::to_string(size));
        std::string bytes(size, '\0');
        for (size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>(at % 253);
        files::writeAllReplacing(path, bytes);
        const std::string read = ReadPictureFile(path);
        EXPECT_TRUE(read == bytes);
        EXPECT_LE(read.capacity(), std::max<size_t>(size + 1, 15));
    }
}

TEST(FileBytes, AMissingFileRaisesTheOpenError) {
    TempFolder folder;
    const std::string path = folder.path("missing.jpg");
    try {
        FileBytes::Read(path);
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "ファイル " + path + " は開けません");
    }
}

// A slideshow's JPEGs: each file read into the memory another let go, while copies
// of earlier pictures still draw their own.
TEST(FileBytes, PicturesReadIntoReusedMemoryKeepTheirOwnPixels) {
    TempFolder folder;
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    std::vector<std::string> paths;
    for (uint32_t colour : colours) {
        paths.push_back(folder.path("slide" + std::to_string(paths.size()) + ".jpg"));
        files::writeAllReplacing(paths.back(), picture_support::EncodeJpeg(PixelBuffer(64, 48, colour), 95, 1));
    }
    TJPEGImage reader;
    std::unique_ptr<TGraphic> shown;
    for (int slide = 0; slide < 8; ++slide) {
        const std::unique_ptr<TGraphic> before = shown ? shown->Clone() : nullptr;
        reader.LoadFromFile(paths[slide % 4]);
        shown = reader.Clone();
        PixelBuffer screen(64, 48);
        shown->Draw(screen, Rect(0, 0, 64, 48), Rect(0, 0, 64, 48));
        EXPECT_LE(ChannelDistance(screen.Pixel(30, 20), colours[slide % 4]), 3) << slide;
        if (before) {
            before->Draw(screen, Rect(0, 0, 64, 48), Rect(0, 0, 64, 48));
            EXPECT_LE(ChannelDistance(screen.Pixel(30, 20), colours[(slide + 3) % 4]), 3) << slide;
        }
    }
}

// The PNG and WebP readers (and the HEIF one, the same way) read their files into
// pixel memory too: the block of a file let go is kept for the next file's bytes (as
// a string, each file took fresh memory: under Wine a block that large is mapped
// afresh for every file), and pictures read into the memory another let go keep
// their own pixels.
TEST(FileBytes, PngAndWebPFilesAreReadIntoKeptMemory) {
    TempFolder folder;
    const struct {
        const char* extension;
        std::function<std::unique_ptr<TGraphic>()> reader;
        std::function<std::string(const picture_formats::Rgba&)> encode;
    } kinds[] = {
        {".png", [] { return std::make_unique<TPngImage>(); },
         [](const picture_formats::Rgba& rgba) {
             return picture_formats::EncodePng(rgba, picture_formats::PngForm{PNG_COLOR_TYPE_RGB, 8});
         }},
        {".webp", [] { return std::make_unique<TWebPImage>(); },
         [](const picture_formats::Rgba& rgba) { return picture_formats::EncodeWebP(rgba, true, false); }},
    };
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    constexpr int kWidth = 256, kHeight = 192;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        // Noise in the left half, so that the files are large; one colour in the right.
        std::mt19937 noise(7);
        std::vector<std::string> paths;
        size_t smallest = SIZE_MAX;
        for (const uint32_t colour : colours) {
            picture_formats::Rgba rgba{kWidth, kHeight, std::vector<uint8_t>(size_t{kWidth} * kHeight * 4)};
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    uint8_t* p = rgba.At(x, y);
                    const uint32_t value = x < kWidth / 2 ? static_cast<uint32_t>(noise()) : colour;
                    p[0] = static_cast<uint8_t>(value >> 16), p[1] = static_cast<uint8_t>(value >> 8);
                    p[2] = static_cast<uint8_t>(value), p[3] = 255;
                }
            paths.push_back(folder.path("slide" + std::to_string(paths.size()) + kind.extension));
            const std::string bytes = kind.encode(rgba);
            smallest = std::min(smallest, bytes.size());
            files::writeAllReplacing(paths.back(), bytes);
        }

        // No kept block serves a file of this size: the one found below is the file's.
        size_t capacity = 0;
        while (void* block = KeptMemory::Shared().Take(smallest, capacity)) FreePixelMemory(block, capacity);
        {
            const std::unique_ptr<TGraphic> reader = kind.reader();
            reader->LoadFromFile(paths[0]);
        }
        void* block = KeptMemory::Shared().Take(smallest, capacity);
        EXPECT_NE(block, nullptr) << "the file's block was not kept";
        if (block) KeptMemory::Shared().Give(block, capacity);

        const std::unique_ptr<TGraphic> reader = kind.reader();
        std::unique_ptr<TGraphic> shown;
        for (int slide = 0; slide < 8; ++slide) {
            const std::unique_ptr<TGraphic> before = shown ? shown->Clone() : nullptr;
            reader->LoadFromFile(paths[static_cast<size_t>(slide % 4)]);
            shown = reader->Clone();
            PixelBuffer screen(kWidth, kHeight);
            shown->Draw(screen, Rect(0, 0, kWidth, kHeight), Rect(0, 0, kWidth, kHeight));
            EXPECT_LE(ChannelDistance(screen.Pixel(200, 100), colours[slide % 4]), 3) << slide;
            if (before) {
                before->Draw(screen, Rect(0, 0, kWidth, kHeight), Rect(0, 0, kWidth, kHeight));
                EXPECT_LE(ChannelDistance(screen.Pixel(200, 100), colours[(slide + 3) % 4]), 3) << slide;
            }
        }
    }
}

}  // namespace
