#include "show/Caption.h"

#include "picture/Blend.h"

#include <algorithm>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the path's root ends: after "C:\" or "C:", after "\\server\share\" (or its
// end), after a leading separator; 0 for a relative path. UTF-8 never has a
// separator's byte inside a character, so bytes are compared.
size_t RootLength(const std::string& path) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t end = 2;
        for (int part = 0; part < 2; ++part) {
            while (end < path.size() && !IsSeparator(path[end])) ++end;
            if (part == 0 && end < path.size()) ++end;
        }
        return end < path.size() ? end + 1 : end;
    }
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// The end of the folder part: the last separator after the root, or the root's end.
size_t FolderEnd(const std::string& path, size_t root) {
    for (size_t i = path.size(); i > root; --i)
        if (IsSeparator(path[i - 1])) return i - 1;
    return root;
}

}  // namespace

std::string FileName(const std::string& path) {
    const size_t root = RootLength(path);
    const size_t end = FolderEnd(path, root);
    return path.substr(end == root ? root : end + 1);
}

std::string FolderName(const std::string& path) {
    const size_t root = RootLength(path);
    const size_t end = FolderEnd(path, root);
    if (end == root) {
        // In the root itself: the root as written, without the separator a share's
        // name ends with.
        std::string name = path.substr(0, root);
        if (name.size() > 3 && IsSeparator(name.back())) name.pop_back();
        return name;
    }
    size_t start = end;
    while (start > root && !IsSeparator(path[start - 1])) --start;
    return path.substr(start, end - start);
}

std::vector<std::string> CaptionLines(int mode, const std::string& path, const std::optional<ExifDateTime>& date,
                                      const DateFormat& formatDate) {
    std::vector<std::string> lines;
    if (mode == store::cmFileName) {
        lines.push_back(FileName(path));
    } else if (mode == store::cmDateTaken || mode == store::cmDateAndFolder) {
        if (date && formatDate) lines.push_back(formatDate(*date));
        if (mode == store::cmDateAndFolder) lines.push_back(FolderName(path));
    }
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    return lines;
}

CaptionMetrics CaptionSize(int areaHeight, int monitorHeight, int dpi) {
    CaptionMetrics metrics;
    if (areaHeight <= 0 || monitorHeight <= 0) return metrics;
    const int onMonitor = std::max((monitorHeight * 25 + 500) / 1000, (12 * std::max(dpi, 1) + 48) / 96);
    const int64_t scaled = (int64_t{onMonitor} * areaHeight + monitorHeight / 2) / monitorHeight;
    metrics.textHeight = static_cast<int>(std::max<int64_t>(6, std::min<int64_t>(scaled, onMonitor)));
    metrics.margin = std::max(metrics.textHeight, 2);
    metrics.outline = std::max(1, (metrics.textHeight + 5) / 10);
    return metrics;
}

namespace {

// One pass of a box blur of radius r along rows (step 1) or columns (step width)
// of `from` into `to`, both width x height.
void BoxPass(const std::vector<int>& from, std::vector<int>& to, int width, int height, int radius, bool rows) {
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const size_t step = rows ? 1 : static_cast<size_t>(width);
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const size_t first = rows ? static_cast<size_t>(line) * static_cast<size_t>(width) : static_cast<size_t>(line);
        int sum = 0;
        for (int i = 0; i < std::min(radius, length); ++i) sum += from[first + static_cast<size_t>(i) * step];
        for (int i = 0; i < length; ++i) {
            if (i + radius < length) sum += from[first + static_cast<size_t>(i + radius) * step];
            if (i - radius - 1 >= 0) sum -= from[first + static_cast<size_t>(i - radius - 1) * step];
            to[first + static_cast<size_t>(i) * step] = sum / window;
        }
    }
}

// The outline's darkest opacity: dark enough for white text on snow, light enough
// to stay a soft shadow rather than a box.
constexpr int kOutlineAlpha = 224;
// The blurred coverage is strengthened so that thin strokes get a full outline.
constexpr int kOutlineGain = 4;

}  // namespace

CaptionPixels OutlinedText(const TextMask& mask, int outline) {
    CaptionPixels caption;
    if (mask.width <= 0 || mask.height <= 0) return caption;
    const int radius = std::max(outline, 1);
    const int pad = 2 * radius;
    const int width = mask.width + 2 * pad, height = mask.height + 2 * pad;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<int> text(count, 0);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            text[static_cast<size_t>(y + pad) * static_cast<size_t>(width) + static_cast<size_t>(x + pad)] =
                mask.coverage[static_cast<size_t>(y) * static_cast<size_t>(mask.width) + static_cast<size_t>(x)];
    // Two box blurs each way: a soft halo of the strokes, falling off like a tent.
    std::vector<int> halo(count), scratch(count);
    BoxPass(text, scratch, width, height, radius, true);
    BoxPass(scratch, halo, width, height, radius, true);
    BoxPass(halo, scratch, width, height, radius, false);
    BoxPass(scratch, halo, width, height, radius, false);

    caption.bounds = Rect(0, 0, width, height);
    caption.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t t = static_cast<uint32_t>(text[i]);
        const uint32_t o = static_cast<uint32_t>(std::min(halo[i] * kOutlineGain, 255) * kOutlineAlpha / 255);
        // White text over black outline: the colour is the text's alone.
        const uint32_t alpha = t + (o * (255 - t) + 127) / 255;
        caption.pixels[i] = alpha << 24 | t << 16 | t << 8 | t;
    }
    return caption;
}

std::shared_ptr<const CaptionPixels> MakeCaption(const CaptionStyle& style, const std::string& path,
                                                 const TGraphic& picture, const TRect& area,
                                                 const CaptionMetrics& metrics) {
    if (style.mode == store::cmNone || !style.drawText || metrics.textHeight <= 0) return nullptr;
    const std::vector<std::string> lines = CaptionLines(style.mode, path, picture.DateTaken(), style.formatDate);
    if (lines.empty()) return nullptr;
    const TextMask mask = style.drawText(lines, metrics.textHeight);
    auto caption = std::make_shared<CaptionPixels>(OutlinedText(mask, metrics.outline));
    if (caption->pixels.empty()) return nullptr;
    const int pad = (caption->bounds.Width() - mask.width) / 2;
    const int right = area.Right - metrics.margin + pad, bottom = area.Bottom - metrics.margin + pad;
    caption->bounds = Rect(right - caption->bounds.Width(), bottom - caption->bounds.Height(), right, bottom);
    return caption;
}

void BlendCaption(PixelBuffer& target, const TRect& clip, const CaptionPixels& caption, int weight) {
    weight = std::clamp(weight, 0, kFullWeight);
    if (weight == 0) return;
    const TRect area = Intersection(Intersection(caption.bounds, clip), Rect(0, 0, target.Width(), target.Height()));
    if (area.Width() <= 0 || area.Height() <= 0) return;
    const size_t stride = static_cast<size_t>(caption.bounds.Width());
    for (int y = area.Top; y < area.Bottom; ++y) {
        const uint32_t* source = caption.pixels.data() + static_cast<size_t>(y - caption.bounds.Top) * stride +
                                 static_cast<size_t>(area.Left - caption.bounds.Left);
        uint32_t* out = target.Row(y) + area.Left;
        for (int x = 0; x < area.Width(); ++x) {
            const uint32_t pixel = source[x];
            if (pixel == 0) continue;
            // The premultiplied pixel at the weight, then over the frame.
            const uint32_t alpha = ((pixel >> 24) * static_cast<uint32_t>(weight) + 128) >> 8;
            uint32_t blended = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t sourceChannel = (((pixel >> shift) & 0xFF) * static_cast<uint32_t>(weight) + 128) >> 8;
                const uint32_t under = ((out[x] >> shift) & 0xFF) * (255 - alpha);
                const uint32_t shown = (under + 128 + ((under + 128) >> 8)) >> 8;
                blended |= std::min<uint32_t>(sourceChannel + shown, 0xFF) << shift;
            }
            out[x] = blended;
        }
    }
}
