#include "picture/Gif.h"

#include "base/Texts.h"
#include "picture/FileGraphic.h"

#include "base/Files.h"
#include "base/SysUtils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <gif_lib.h>

namespace {

struct Source {
    const GifByteType* data;
    size_t size;
    size_t offset;
};

int ReadData(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<Source*>(gif->UserData);
    const size_t copied = std::min(static_cast<size_t>(std::max(count, 0)), source->size - source->offset);
    std::memcpy(out, source->data + source->offset, copied);
    source->offset += copied;
    return static_cast<int>(copied);
}

// One reading of a GIF held in memory, closed on every path.
class Reader {
public:
    explicit Reader(const std::string& data)
        : source_{reinterpret_cast<const GifByteType*>(data.data()), data.size(), 0} {
        int error = 0;
        gif_ = DGifOpen(&source_, ReadData, &error);
    }
    ~Reader() {
        int error = 0;
        if (gif_) DGifCloseFile(gif_, &error);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the records up to the first frame's descriptor, keeping the
    // transparent colour given before it; false when there is no frame.
    bool FindFirstFrame() {
        if (!gif_) return false;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return false;
            if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif_) != GIF_ERROR;
            if (type != EXTENSION_RECORD_TYPE) return false;
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return false;
            GraphicsControlBlock control{};
            if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent_ = control.TransparentColor;
            while (block)
                if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return false;
        }
    }
    GifFileType* Gif() const { return gif_; }
    int Transparent() const { return transparent_; }
    // The logical screen, or where the screen is not given the first frame's extent.
    int CanvasWidth() const { return gif_->SWidth > 0 ? gif_->SWidth : gif_->Image.Left + gif_->Image.Width; }
    int CanvasHeight() const { return gif_->SHeight > 0 ? gif_->SHeight : gif_->Image.Top + gif_->Image.Height; }

private:
    Source source_;
    GifFileType* gif_ = nullptr;
    int transparent_ = NO_TRANSPARENT_COLOR;
};

void DecodeInto(const std::string& data, RowSink& sink) {
    Reader reader(data);
    if (!reader.FindFirstFrame()) return;
    GifFileType* gif = reader.Gif();
    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0) return;

    // Premultiplied BGRA of each index, as the bytes of a row hold it.
    std::array<uint32_t, 256> colours;
    colours.fill(0xFF000000u);
    if (const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap) {
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
            const GifColorType& c = map->Colors[i];
            colours[static_cast<size_t>(i)] = 0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
        }
    }
    if (reader.Transparent() >= 0 && reader.Transparent() < 256) colours[static_cast<size_t>(reader.Transparent())] = 0;

    const TRect needed = sink.Begin(reader.CanvasWidth(), reader.CanvasHeight(), RowFormat(4, true));
    if (needed.Width() <= 0 || needed.Height() <= 0) return;
    // The frame's columns inside the needed ones.
    const int left = std::max(frame.Left, needed.Left);
    const int right = std::min(frame.Left + frame.Width, needed.Right);
    std::vector<uint32_t> row(static_cast<size_t>(needed.Width()));
    // A row of indices whose first holds column `lineLeft` of the canvas.
    auto push = [&](const GifPixelType* line, int lineLeft) {
        std::fill(row.begin(), row.end(), 0u);
        if (line)
            for (int x = left; x < right; ++x) row[static_cast<size_t>(x - needed.Left)] = colours[line[x - lineLeft]];
        sink.PushRow(reinterpret_cast<const uint8_t*>(row.data()));
    };
    auto inFrame = [&](int y) { return y >= frame.Top && y < frame.Top + frame.Height; };
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));

    if (!frame.Interlace) {
        for (int y = 0; y < needed.Bottom && !sink.Done(); ++y) {
            if (inFrame(y) && DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return;
            if (y >= needed.Top) push(inFrame(y) ? line.data() : nullptr, frame.Left);
        }
        return;
    }
    // An interlaced frame comes in four passes over its rows. Only its part inside
    // the needed rows and columns is kept: a few bytes can describe a frame far
    // larger than the canvas.
    const int keptRows = std::max(0, std::min(frame.Top + frame.Height, needed.Bottom) - frame.Top);
    const size_t columns = static_cast<size_t>(std::max(0, right - left));
    if (columns > 0 && static_cast<long>(columns) > TGIFImage::kMaxDecoderMemory / std::max(keptRows, 1)) return;
    // Damaged data ends the passes; the rows that did not come stay transparent.
    std::vector<GifPixelType> kept(columns * static_cast<size_t>(keptRows));
    std::vector<bool> came(static_cast<size_t>(keptRows));
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    bool damaged = false;
    for (int pass = 0; pass < 4 && !damaged; ++pass)
        for (int y = starts[pass]; y < frame.Height; y += steps[pass]) {
            if (sink.Done()) return;
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
                damaged = true;
                break;
            }
            if (y >= keptRows) continue;
            came[static_cast<size_t>(y)] = true;
            if (columns > 0)
                std::copy_n(line.begin() + (left - frame.Left), columns,
                            kept.begin() + static_cast<ptrdiff_t>(columns) * y);
        }
    for (int y = needed.Top; y < needed.Bottom && !sink.Done(); ++y) {
        const bool shown = inFrame(y) && came[static_cast<size_t>(y - frame.Top)];
        push(shown ? kept.data() + columns * static_cast<size_t>(y - frame.Top) : nullptr, left);
    }
}

}  // namespace

void TGIFImage::LoadFromFile(const std::string& path) { LoadFromBytes(ReadPictureFile(path)); }

void TGIFImage::LoadFromBytes(std::string bytes) {
    int width = 0;
    int height = 0;
    {
        Reader reader(bytes);
        if (!reader.FindFirstFrame() || reader.CanvasWidth() <= 0 || reader.CanvasHeight() <= 0)
            throw EInvalidGraphic(LoadStr(IDS_INVALID_GIF));
        width = reader.CanvasWidth();
        height = reader.CanvasHeight();
    }
    data_ = std::make_shared<const std::string>(std::move(bytes));
    width_ = width;
    height_ = height;
    PictureChanged();
}

void TGIFImage::Decode(RowSink& sink, int, int) const {
    if (data_) DecodeInto(*data_, sink);
}
