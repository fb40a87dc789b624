// The items a phone stores beside its photo in a HEIF file (a depth map, the gain map
// of an HDR photo, XMP metadata) are never shown for the photo.
#include "picture/Heif.h"

#include "tests/unit/HeifFormats.h"

#include <libheif/heif_aux_images.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace heif_formats;

// What libheif finds beside the primary picture: auxiliary pictures, XMP blocks.
struct Beside {
    int auxiliary = 0, xmp = 0;
};

// libheif reads from the string without copying it, so bytes must stay alive and unchanged until
// the context is freed. Both counts are plain numbers, taken before the handle is released.
Beside BesideThePrimary(const std::string& bytes) {
    heif_context* context = heif_context_alloc();
    Check(heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr), "read");
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(context, &handle), "primary");
    Beside beside;
    // A filter of 0 leaves no kind out: depth maps count, and so would an alpha plane, so the
    // counts expected below need a picture stored without alpha.
    beside.auxiliary = heif_image_handle_get_number_of_auxiliary_images(handle, 0);
    // XMP is stored as an item of type "mime"; an EXIF block has another type and would not count.
    beside.xmp = heif_image_handle_get_number_of_metadata_blocks(handle, "mime");
    heif_image_handle_release(handle);
    heif_context_free(context);
    return beside;
}

TEST(HeifItems, ADepthMapAGainMapAndXmpAreNeverTakenForThePicture) {
    Rgba stored = Quarters(48, 32, false);
    // Of other colours and another size: taken for the picture, either shows.
    const Rgba other = Quarters(40, 24, true);
    const struct {
        const char* what;
        const char* auxiliaryType;
        bool xmp;
    } kinds[] = {
        {"a depth map", "urn:mpeg:hevc:2015:auxid:2", false},
        {"an HDR gain map", "urn:com:apple:photo:2020:aux:hdrgainmap", false},
        {"XMP", nullptr, true},
        {"all three", "urn:mpeg:hevc:2015:auxid:2", true},
    };
    for (const auto& kind : kinds)
        for (const int tile : {0, 16}) {
            SCOPED_TRACE(std::string(kind.what) + (tile ? ", a grid" : ", one coded picture"));
            HeifForm form;
            // A tile of 16 cuts 48 x 32 into exactly 3 x 2 tiles, with none reaching beyond the
            // picture.
            form.tileWidth = form.tileHeight = tile;
            if (kind.auxiliaryType) {
                form.auxiliary = &other;
                form.auxiliaryType = kind.auxiliaryType;
            }
            if (kind.xmp)
                form.xmp =
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
            const std::string bytes = EncodeHeif(stored, form);
            const Beside beside = BesideThePrimary(bytes);
            // If the extra item had not been written, the checks on the picture would pass without
            // testing anything.
            ASSERT_EQ(beside.auxiliary, kind.auxiliaryType ? 1 : 0) << "the file is not as meant";
            ASSERT_EQ(beside.xmp, kind.xmp ? 1 : 0) << "the file is not as meant";

            THeifImage picture;
            picture.LoadFromBytes(bytes);
            ASSERT_EQ(picture.Width(), 48);
            ASSERT_EQ(picture.Height(), 32);
            PixelBuffer screen(48, 32, 0x3060C0);
            picture.Draw(screen, Rect(0, 0, 48, 32), Rect(0, 0, 48, 32));
            // The centres of the 24 x 16 quarters, far from the edges that lossy coding blurs. In
            // the grid they fall in its four corner tiles.
            for (const auto& [x, y] : {std::pair{12, 8}, {36, 8}, {12, 24}, {36, 24}}) {
                const uint32_t pixel = screen.Pixel(x, y);
                const uint8_t* want = stored.At(x, y);
                // The largest of the three channel differences: 0xF01020 against 250, 20, 30 gives
                // 10, 4 and 2, so 10. The casts to int keep a negative difference from wrapping
                // around as unsigned.
                const int distance = std::max({std::abs(static_cast<int>((pixel >> 16) & 0xFF) - want[0]),
                                               std::abs(static_cast<int>((pixel >> 8) & 0xFF) - want[1]),
                                               std::abs(static_cast<int>(pixel & 0xFF) - want[2])});
                EXPECT_LE(distance, 24) << "at " << x << "," << y;
            }
        }
}

}  // namespace
