// A HEIF picture (HEIC with HEVC, AVIF with AV1) over libheif: its primary picture,
// with the file's transformation boxes (rotation, mirror, clean-aperture crop)
// applied, since they are part of the picture; a grid of tiles as one picture. An
// EXIF orientation stored in the file is not applied: phones store the same turn
// in both, and the boxes are the ones the format requires.
// HEVC and AV1 cannot decode at a reduced size, so the picture is decoded whole
// once per drawing and resampled by the sink.
#pragma once

#include "picture/FileGraphic.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct heif_image;
struct HeifDecodedTile;

class THeifImage : public TFileGraphic {
public:
    // The most pixels a picture may claim: more are refused before anything is
    // allocated for them.
    static constexpr int64_t kMaxPixels = int64_t{1} << 28;
    // The most memory the decode of a picture may take, as for the other kinds: the
    // decoded picture and libheif's planes for one coded picture, the rows of tiles
    // held at once for a grid. A larger one draws nothing. libheif's own limits are set alike.
    static constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;
    // While one lives, the reader checks decodes against a smaller budget than
    // kMaxDecoderMemory (libheif's limits stay): small pictures stand for those near
    // the limit, which take too long to make in a test.
    class MemoryBudget {
    public:
        explicit MemoryBudget(long bytes);
        ~MemoryBudget();
        MemoryBudget(const MemoryBudget&) = delete;
        MemoryBudget& operator=(const MemoryBudget&) = delete;

    private:
        long previous_;
    };

    // Pushes BGR rows, or premultiplied BGRA rows for a picture with alpha. Colours
    // described by an nclx box other than sRGB come through the picture's colour
    // transform; more than 8 bits are reduced with rounding, and PQ and HLG
    // pictures tone-mapped to SDR (see Heif.cpp). Data libheif cannot decode pushes
    // nothing.
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override;
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<THeifImage>(*this); }
    // Reads the file and its boxes. Raises EFOpenError when it cannot be read and
    // EInvalidGraphic "HEIF イメージが不正です" when it is no HEIF libheif can
    // read, which a file cut short is not, when it claims more than kMaxPixels, or
    // when its picture does not decode (a grid: none of its tiles); the picture held
    // before is kept then. Raises IDS_HEIF_LIBRARY_MISSING's text without
    // libheif.dll.
    void Load(std::shared_ptr<const FileBytes> file) override;

private:
    // The picture decoded while its file was read (of a grid, the tile decoded to see
    // that one does, at its place), to be drawn once: shared with the copies, taken
    // by the first drawing.
    struct FirstDecode {
        std::mutex mutex;
        std::shared_ptr<heif_image> image;
        std::shared_ptr<HeifDecodedTile> tile;
        int tileColumn = 0, tileRow = 0;
    };
    std::shared_ptr<FirstDecode> firstDecode_;
};
