#include "picture/Surface.h"

#include "picture/Blend.h"

#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool Surface::Reset(const TRect& destination, const TRect& area) {
    held_ = false;
    finished_ = false;
    pixels_ = memory_.Reserve(static_cast<size_t>(std::max(area.Width(), 0)) *
                              static_cast<size_t>(std::max(area.Height(), 0)));
    if (!pixels_) return false;
    destination_ = destination;
    area_ = area;
    drawn_ = Rect(area.Left, area.Top, area.Left, area.Top);
    opaque_ = true;
    held_ = true;
    return true;
}

void Surface::Release() {
    held_ = false;
    finished_ = false;
    pixels_ = nullptr;
    memory_.Release();
    scratch_.Release();
}

void Surface::SetDrawn(const TRect& drawn, bool opaque, bool finished) {
    drawn_ = drawn;
    opaque_ = opaque;
    finished_ = finished;
}

namespace {

// Opaque pixels as the target keeps them, without the alpha byte: a screen's worth
// per slide, so four at a time where the processor can.
void CopyOpaque(uint32_t* out, const uint32_t* source, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0xFFFFFF);
    for (; x + 4 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(pixels, colour));
    }
#endif
    for (; x < count; ++x) out[x] = source[x] & 0xFFFFFF;
}

// Premultiplied source over an opaque destination, one channel: the destination
// shows through by what the source leaves of it.
inline uint32_t Over(uint32_t source, uint32_t destination, uint32_t remaining, int shift) {
    const uint32_t under = ((destination >> shift) & 0xFF) * remaining;
    // Division by 255 with rounding, exact for every product of two bytes.
    const uint32_t shown = (under + 128 + ((under + 128) >> 8)) >> 8;
    return std::min<uint32_t>(((source >> shift) & 0xFF) + shown, 0xFF) << shift;
}

}  // namespace

void Surface::BlendInto(PixelBuffer& target, const TRect& clip) const {
    if (!held_) return;
    const int left = std::max({drawn_.Left, clip.Left, 0});
    const int top = std::max({drawn_.Top, clip.Top, 0});
    const int right = std::min({drawn_.Right, clip.Right, target.Width()});
    const int bottom = std::min({drawn_.Bottom, clip.Bottom, target.Height()});
    if (left >= right) return;
    for (int y = top; y < bottom; ++y) {
        const uint32_t* source =
            pixels_ + static_cast<size_t>(y - area_.Top) * Stride() + static_cast<size_t>(left - area_.Left);
        blendRow(target.Row(y) + left, source, right - left);
    }
}

void Surface::blendRow(uint32_t* out, const uint32_t* source, int count) const {
    if (opaque_) {
        CopyOpaque(out, source, count);
        return;
    }
    for (int x = 0; x < count; ++x) {
        const uint32_t pixel = source[x];
        const uint32_t alpha = pixel >> 24;
        if (alpha == 0xFF) {
            out[x] = pixel & 0xFFFFFF;
        } else if (alpha != 0 || (pixel & 0xFFFFFF) != 0) {
            const uint32_t remaining = 255 - alpha;
            out[x] = Over(pixel, out[x], remaining, 16) | Over(pixel, out[x], remaining, 8) |
                     Over(pixel, out[x], remaining, 0);
        }
    }
}

namespace {

// Where each target pixel of a span samples the drawn pixels: the two neighbours (as
// offsets in the held area) and the weight of the second, 0 .. 256; -1 for a pixel
// whose point lies outside the drawn span.
struct Sample {
    int first;
    int second;
    uint32_t weight;
};

std::vector<Sample> samples(int from, int to, double scale, double offset, int drawnFrom, int drawnTo, int areaFrom) {
    std::vector<Sample> spans;
    spans.reserve(static_cast<size_t>(std::max(to - from, 0)));
    for (int x = from; x < to; ++x) {
        const double point = (x + 0.5) * scale + offset;
        if (point < drawnFrom || point >= drawnTo) {
            spans.push_back({-1, -1, 0});
            continue;
        }
        // Between the centres of the pixels around the point, the edges held.
        const double centre = point - 0.5;
        const int left = static_cast<int>(std::floor(centre));
        const uint32_t weight = static_cast<uint32_t>(std::lround((centre - left) * 256));
        const int first = std::clamp(left, drawnFrom, drawnTo - 1) - areaFrom;
        const int second = std::clamp(left + 1, drawnFrom, drawnTo - 1) - areaFrom;
        spans.push_back({first, second, weight});
    }
    return spans;
}

// Two premultiplied pixels mixed, the second by weight / 256: two channels at a time.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t rest = 256 - weight;
    const uint32_t redBlue = (((a & 0xFF00FF) * rest + (b & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
    const uint32_t alphaGreen = ((((a >> 8) & 0xFF00FF) * rest + ((b >> 8) & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
    return (alphaGreen << 8) | redBlue;
}

// A drawn row sampled at each column: four columns at a time where the processor
// can, their neighbours fetched one by one, mixed as `mix` does.
void mixAcross(const uint32_t* source, const Sample* columns, size_t count, uint32_t* out) {
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    for (; x + 4 <= count; x += 4) {
        const Sample* c = columns + x;
        const __m128i first = _mm_set_epi32(static_cast<int>(source[c[3].first]), static_cast<int>(source[c[2].first]),
                                            static_cast<int>(source[c[1].first]), static_cast<int>(source[c[0].first]));
        const __m128i second =
            _mm_set_epi32(static_cast<int>(source[c[3].second]), static_cast<int>(source[c[2].second]),
                          static_cast<int>(source[c[1].second]), static_cast<int>(source[c[0].second]));
        const auto weights = [](uint32_t low, uint32_t high) {
            const short l = static_cast<short>(low), h = static_cast<short>(high);
            return _mm_set_epi16(h, h, h, h, l, l, l, l);
        };
        const __m128i lowWeight = weights(c[0].weight, c[1].weight);
        const __m128i highWeight = weights(c[2].weight, c[3].weight);
        const __m128i low = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(first, zero), _mm_sub_epi16(full, lowWeight)),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(second, zero), lowWeight)),
            8);
        const __m128i high = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(first, zero), _mm_sub_epi16(full, highWeight)),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(second, zero), highWeight)),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < count; ++x) out[x] = mix(source[columns[x].first], source[columns[x].second], columns[x].weight);
}

}  // namespace

TRect Surface::BlendScaledInto(PixelBuffer& target, const TRect& clip, double scaleX, double offsetX, double scaleY,
                               double offsetY) const {
    const TRect nothing = Rect(0, 0, 0, 0);
    if (!held_ || drawn_.Width() <= 0 || drawn_.Height() <= 0) return nothing;
    const TRect area = Intersection(clip, Rect(0, 0, target.Width(), target.Height()));
    if (area.Width() <= 0 || area.Height() <= 0) return nothing;
    const std::vector<Sample> columns =
        samples(area.Left, area.Right, scaleX, offsetX, drawn_.Left, drawn_.Right, area_.Left);
    const std::vector<Sample> rows =
        samples(area.Top, area.Bottom, scaleY, offsetY, drawn_.Top, drawn_.Bottom, area_.Top);
    // The columns whose points lie in what was drawn: one span, as the mapping keeps
    // the order.
    size_t from = 0, to = columns.size();
    while (from < to && columns[from].first < 0) ++from;
    while (to > from && columns[to - 1].first < 0) --to;
    size_t top = 0, bottom = rows.size();
    while (top < bottom && rows[top].first < 0) ++top;
    while (bottom > top && rows[bottom - 1].first < 0) --bottom;
    if (from == to || top == bottom) return nothing;
    const size_t count = to - from;
    // Each drawn row the target's rows fall between, sampled across once and kept
    // while the next target rows fall between the same two.
    std::vector<uint32_t> across[2] = {std::vector<uint32_t>(count), std::vector<uint32_t>(count)};
    int acrossRow[2] = {-1, -1};
    std::vector<uint32_t> mixed(count);
    const auto sampledAcross = [&](int row, int other) -> const uint32_t* {
        for (int i = 0; i < 2; ++i)
            if (acrossRow[i] == row) return across[i].data();
        const int slot = acrossRow[0] == other ? 1 : 0;
        const uint32_t* source = pixels_ + static_cast<size_t>(row) * Stride();
        uint32_t* out = across[slot].data();
        mixAcross(source, columns.data() + from, count, out);
        acrossRow[slot] = row;
        return out;
    };
    for (int y = area.Top + static_cast<int>(top); y < area.Top + static_cast<int>(bottom); ++y) {
        const Sample& row = rows[static_cast<size_t>(y - area.Top)];
        const uint32_t* upper = sampledAcross(row.first, row.second);
        const uint32_t* lower = sampledAcross(row.second, row.first);
        // Down the two rows: the blend of a fade, on premultiplied pixels.
        std::copy(lower, lower + count, mixed.begin());
        BlendPixels(upper, mixed.data(), count, static_cast<int>(row.weight));
        blendRow(target.Row(y) + area.Left + from, mixed.data(), static_cast<int>(count));
    }
    return Rect(area.Left + static_cast<int>(from), area.Top + static_cast<int>(top), area.Left + static_cast<int>(to),
                area.Top + static_cast<int>(bottom));
}
