// Writes the heif fuzz target's seeds, the small HEIC and AVIF files that the tests
// read too, with libheif's own encoders: `write_heif_seeds <folder>`. Run again when
// the libraries change; the files are kept in fuzz/corpus/heif.
#include "tests/unit/HeifFormats.h"
#include "tests/unit/PhotoMetadataSupport.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using heif_formats::EncodeHeif;
using heif_formats::HeifForm;
using picture_formats::Gradients;
using picture_formats::Quarters;
using picture_formats::Rgba;

// TIFF data with an Orientation tag, as libheif takes EXIF.
std::string ExifWithOrientation(int orientation) { return photo_metadata::ExifSegment(orientation, true).substr(6); }

// Upright thirds: transparent white, blue of alpha 128, opaque green.
Rgba Thirds(int width, int height) {
    static const uint8_t colours[3][4] = {{255, 255, 255, 0}, {0, 0, 255, 128}, {0, 255, 0, 255}};
    Rgba picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = colours[x * 3 / width];
            std::copy(c, c + 4, picture.At(x, y));
        }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    HeifForm plain, turned, grid, alpha, alphaP3, pq, turnedMirrored, thirds, turnedGrid;
    turned.orientation = 6;
    turned.exif = ExifWithOrientation(3);
    grid.tileWidth = 8;  // two by two tiles, cropped by the grid
    grid.tileHeight = 4;
    alpha.alpha = true;
    alphaP3.alpha = true;
    alphaP3.format = heif_compression_AV1;
    alphaP3.primaries = 12;
    pq.bits = 10;
    pq.primaries = 9;
    pq.transfer = 16;
    turnedMirrored.orientation = 7;
    turnedMirrored.exif = ExifWithOrientation(6);
    turnedGrid.orientation = 6;  // on the grid item, as phones write it
    turnedGrid.exif = ExifWithOrientation(3);
    turnedGrid.tileWidth = turnedGrid.tileHeight = 16;
    thirds.alpha = true;
    thirds.format = heif_compression_AV1;
    const struct {
        const char* name;
        Rgba picture;
        HeifForm form;
    } seeds[] = {
        {"gradients.heic", Gradients(16, 12, false), plain},
        {"turned-exif.heic", Gradients(16, 12, false), turned},
        {"grid.heic", Gradients(13, 7, false), grid},
        {"alpha.heic", Gradients(16, 12, true), alpha},
        {"alpha-p3.avif", Gradients(16, 12, true), alphaP3},
        {"pq-10bit.heic", Gradients(16, 12, false), pq},
        {"turned-mirrored-exif.heic", Quarters(48, 32), turnedMirrored},
        {"alpha-thirds.avif", Thirds(48, 36), thirds},
        {"turned-grid-exif.heic", Quarters(48, 32), turnedGrid},
    };
    for (const auto& seed : seeds) {
        const std::string bytes = EncodeHeif(seed.picture, seed.form);
        std::ofstream(std::string(argv[1]) + "/" + seed.name, std::ios::binary) << bytes;
        std::printf("%s: %zu bytes\n", seed.name, bytes.size());
    }
    return 0;
}
