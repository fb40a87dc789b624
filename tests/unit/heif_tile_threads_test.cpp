// The tiles of a grid decode side by side, but libheif writes the message of an
// error into a buffer of the file or of the grid that they share: the calls that write
// one must come one at a time. The test program is linked with these two calls
// wrapped (tests/CMakeLists.txt), so that the test sees how many run at once.
#include "picture/Heif.h"

#include "tests/unit/CountingSink.h"
#include "tests/unit/HeifFormats.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

extern "C" {
heif_error __real_heif_context_get_image_handle(heif_context* context, heif_item_id id, heif_image_handle** handle);
heif_error __real_heif_image_handle_decode_image_tile(const heif_image_handle* handle, heif_image** image,
                                                      heif_colorspace colorspace, heif_chroma chroma,
                                                      const heif_decoding_options* options, uint32_t x, uint32_t y);
}

namespace {

std::atomic<bool> watching{false};
std::atomic<int> inside{0}, mostInside{0};

// Counts the call in while watched, and stays a little, so that calls made at once
// meet.
bool Enter() {
    if (!watching) return false;
    const int now = ++inside;
    int most = mostInside;
    while (now > most && !mostInside.compare_exchange_weak(most, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

void Leave(bool entered) {
    if (entered) --inside;
}

}  // namespace

extern "C" heif_error __wrap_heif_context_get_image_handle(heif_context* context, heif_item_id id,
                                                           heif_image_handle** handle) {
    const bool entered = Enter();
    const heif_error error = __real_heif_context_get_image_handle(context, id, handle);
    Leave(entered);
    return error;
}

extern "C" heif_error __wrap_heif_image_handle_decode_image_tile(const heif_image_handle* handle, heif_image** image,
                                                                 heif_colorspace colorspace, heif_chroma chroma,
                                                                 const heif_decoding_options* options, uint32_t x,
                                                                 uint32_t y) {
    const bool entered = Enter();
    const heif_error error =
        __real_heif_image_handle_decode_image_tile(handle, image, colorspace, chroma, options, x, y);
    Leave(entered);
    return error;
}

namespace {

using namespace heif_formats;

// An opaque grid (its tiles decoded as images of their own, side by side) and one
// with alpha (through libheif's tile decode), of 4 x 4 tiles.
TEST(HeifTileThreads, TheCallsThatWriteABufferTheTilesShareComeOneAtATime) {
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        HeifForm form;
        form.tileWidth = form.tileHeight = 16;
        form.alpha = alpha;
        THeifImage picture;
        picture.LoadFromBytes(EncodeHeif(picture_formats::Gradients(64, 64, alpha), form));
        mostInside = 0;
        watching = true;
        for (int drawing = 0; drawing < 3; ++drawing) {
            CountingSink sink;
            picture.Decode(sink, 64, 64);
            EXPECT_EQ(sink.rows, 64);
        }
        watching = false;
        EXPECT_EQ(mostInside.load(), 1);
    }
}

}  // namespace
