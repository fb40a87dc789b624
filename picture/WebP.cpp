#include "picture/WebP.h"

#include "base/SysUtils.h"
#include "base/Texts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

namespace {

// A demuxer of a file held in memory (possibly incomplete) and one iterator of it,
// released on every path.
class Demuxer {
public:
    Demuxer(const uint8_t* data, size_t size) {
        const WebPData webp{data, size};
        demux_ = WebPDemuxPartial(&webp, nullptr);
    }
    ~Demuxer() {
        if (iterating_) WebPDemuxReleaseIterator(&frame_);
        if (demux_) WebPDemuxDelete(demux_);
    }
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    WebPDemuxer* Get() const { return demux_; }
    // The first frame of an animation; null when it has not arrived.
    const WebPIterator* FirstFrame() {
        if (!demux_ || iterating_) return iterating_ ? &frame_ : nullptr;
        iterating_ = WebPDemuxGetFrame(demux_, 1, &frame_) != 0;
        return iterating_ ? &frame_ : nullptr;
    }
    // The payload of the first chunk of this name, empty when there is none.
    std::string Chunk(const char* name) const {
        std::string bytes;
        WebPChunkIterator chunk{};
        if (demux_ && WebPDemuxGetChunk(demux_, name, 1, &chunk)) {
            bytes.assign(reinterpret_cast<const char*>(chunk.chunk.bytes), chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        return bytes;
    }

private:
    WebPDemuxer* demux_ = nullptr;
    WebPIterator frame_{};
    bool iterating_ = false;
};

// An incremental decoding into libwebp's own buffer, released on every path.
class IncrementalDecoder {
public:
    explicit IncrementalDecoder(WebPDecoderConfig& config) : config_(config) {
        decoder_ = WebPIDecode(nullptr, 0, &config_);
    }
    ~IncrementalDecoder() {
        if (decoder_) WebPIDelete(decoder_);
        WebPFreeDecBuffer(&config_.output);
    }
    IncrementalDecoder(const IncrementalDecoder&) = delete;
    IncrementalDecoder& operator=(const IncrementalDecoder&) = delete;

    WebPIDecoder* Get() const { return decoder_; }

private:
    WebPDecoderConfig& config_;
    WebPIDecoder* decoder_ = nullptr;
};

// The size libwebp scales to: the smallest of the picture's proportions that
// covers the drawn size; the natural size when the drawing is as large.
void ScaledSize(int width, int height, int drawnWidth, int drawnHeight, int& scaledWidth, int& scaledHeight) {
    scaledWidth = width;
    scaledHeight = height;
    if (drawnWidth <= 0 || drawnHeight <= 0 || drawnWidth >= width || drawnHeight >= height) return;
    if (int64_t{drawnWidth} * height >= int64_t{drawnHeight} * width) {
        scaledWidth = drawnWidth;
        scaledHeight = static_cast<int>((int64_t{height} * drawnWidth + width - 1) / width);
    } else {
        scaledHeight = drawnHeight;
        scaledWidth = static_cast<int>((int64_t{width} * drawnHeight + height - 1) / height);
    }
    scaledWidth = std::clamp(scaledWidth, drawnWidth, width);
    scaledHeight = std::clamp(scaledHeight, drawnHeight, height);
}

// A span of `length` canvas pixels from `start` scaled by `scaled`/`natural`.
void ScaleSpan(int start, int length, int natural, int scaled, int& first, int& end) {
    first = static_cast<int>(int64_t{start} * scaled / natural);
    end = static_cast<int>(std::min<int64_t>((int64_t{start + length} * scaled + natural - 1) / natural, scaled));
}

void DecodeInto(std::string_view data, RowSink& sink, int drawnWidth, int drawnHeight) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    WebPBitstreamFeatures features{};
    if (WebPGetFeatures(bytes, data.size(), &features) != VP8_STATUS_OK) return;
    // A still picture is its own frame; an animation shows its first frame on a
    // transparent canvas.
    const int canvasWidth = features.width;
    const int canvasHeight = features.height;
    const uint8_t* frameData = bytes;
    size_t frameSize = data.size();
    int frameX = 0, frameY = 0, frameWidth = canvasWidth, frameHeight = canvasHeight;
    // A lossless picture's header may say it has no alpha while its pixels still get
    // some: a palette index past the palette is transparent black in libwebp's decode.
    bool alpha = features.has_alpha != 0 || features.format == 2;
    Demuxer demuxer(bytes, data.size());
    if (features.has_animation) {
        const WebPIterator* frame = demuxer.FirstFrame();
        if (!frame) return;
        frameData = frame->fragment.bytes;
        frameSize = frame->fragment.size;
        frameX = frame->x_offset;
        frameY = frame->y_offset;
        frameWidth = frame->width;
        frameHeight = frame->height;
        alpha = true;
    }
    if (canvasWidth <= 0 || canvasHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return;

    int width = 0, height = 0;
    ScaledSize(canvasWidth, canvasHeight, drawnWidth, drawnHeight, width, height);
    int left = 0, right = 0, top = 0, bottom = 0;  // the frame on the scaled canvas
    ScaleSpan(frameX, frameWidth, canvasWidth, width, left, right);
    ScaleSpan(frameY, frameHeight, canvasHeight, height, top, bottom);
    if (right <= left || bottom <= top) return;
    const bool whole = left == 0 && top == 0 && right == width && bottom == height;

    const int channels = alpha ? 4 : 3;
    const TRect needed = sink.Begin(width, height, RowFormat(channels, alpha));
    if (needed.Width() <= 0 || needed.Height() <= 0) return;

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return;
    config.output.colorspace = alpha ? MODE_bgrA : MODE_BGR;
    if (right - left != frameWidth || bottom - top != frameHeight) {
        config.options.use_scaling = 1;
        config.options.scaled_width = right - left;
        config.options.scaled_height = bottom - top;
    }
    IncrementalDecoder decoder(config);
    if (!decoder.Get()) return;

    // Canvas rows outside the frame are transparent; inside it, the frame's pixels
    // go into the needed columns.
    std::vector<uint8_t> row(whole ? 0 : static_cast<size_t>(needed.Width()) * 4);
    const int copyFirst = std::max(left, needed.Left), copyEnd = std::min(right, needed.Right);
    int next = 0;  // the next canvas row
    auto pushReady = [&](const uint8_t* output, int ready, int stride) {
        for (; next < needed.Bottom && !sink.Done(); ++next) {
            const bool inFrame = next >= top && next < bottom;
            if (inFrame && next - top >= ready) return;
            if (next < needed.Top) continue;
            const uint8_t* frameRow = inFrame ? output + static_cast<ptrdiff_t>(next - top) * stride : nullptr;
            if (whole) {
                sink.PushRow(frameRow + static_cast<size_t>(needed.Left) * channels);
                continue;
            }
            std::fill(row.begin(), row.end(), uint8_t{0});
            if (frameRow && copyEnd > copyFirst)
                std::memcpy(row.data() + static_cast<size_t>(copyFirst - needed.Left) * 4,
                            frameRow + static_cast<size_t>(copyFirst - left) * 4,
                            static_cast<size_t>(copyEnd - copyFirst) * 4);
            sink.PushRow(row.data());
        }
    };
    // Fed in pieces, so that rows go on as they are decoded and a drawing that
    // needs no more rows ends the decoding.
    constexpr size_t kPiece = 64 * 1024;
    for (size_t offset = 0; offset < frameSize && next < needed.Bottom && !sink.Done();) {
        const size_t piece = std::min(kPiece, frameSize - offset);
        const VP8StatusCode status = WebPIAppend(decoder.Get(), frameData + offset, piece);
        offset += piece;
        int ready = 0, outputWidth = 0, outputHeight = 0, stride = 0;
        const uint8_t* output = WebPIDecGetRGB(decoder.Get(), &ready, &outputWidth, &outputHeight, &stride);
        if (output && outputWidth == right - left && outputHeight == bottom - top)
            pushReady(output, std::min(ready, outputHeight), stride);
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) return;
    }
}

}  // namespace

void TWebPImage::Load(std::shared_ptr<const FileBytes> file) {
    const std::string_view bytes = file->view();
    WebPBitstreamFeatures features{};
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK || features.width <= 0 || features.height <= 0)
        throw EInvalidGraphic(LoadStr(IDS_INVALID_WEBP));
    Header header;
    header.width = features.width;
    header.height = features.height;
    {
        const Demuxer demuxer(data, bytes.size());
        header.exif = demuxer.Chunk("EXIF");
        header.iccProfile = demuxer.Chunk("ICCP");
    }
    Hold(std::move(file), std::move(header));
}

void TWebPImage::Decode(RowSink& sink, int drawnWidth, int drawnHeight) const {
    if (Data()) DecodeInto(Data()->view(), sink, drawnWidth, drawnHeight);
}
