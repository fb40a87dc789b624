// Captions: a line or two about the picture shown (the day it was taken, the folder
// or the file it comes from) in the lower right corner of its monitor's area. Drawn
// once per picture on the reading thread into premultiplied pixels of its own, which
// the window blends over each frame; it never moves or scales with the picture.
#pragma once

#include "base/Types.h"
#include "picture/Exif.h"
#include "picture/Graphics.h"
#include "picture/PixelBuffer.h"
#include "store/Settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The name of the folder holding the file, not its whole path. A file in a drive's
// root or a share's has the root as written ("C:\", "\\server\share"), which
// has no name of its own. Both separators count; text stays UTF-8 as given.
std::string FolderName(const std::string& path);
// The file's name without its folder.
std::string FileName(const std::string& path);

// The date in the user's long date format ("2009年8月14日" on a Japanese system);
// empty when it cannot be written.
using DateFormat = std::function<std::string(const ExifDateTime& date)>;

// The lines a picture's caption shows in a store::CaptionMode, top first; none for
// no caption (also for a mode not in the list). Without a date taken (or one that
// cannot be written) the date's line is left out: a picture without one shows
// nothing in cmDateTaken and its folder alone in cmDateAndFolder.
std::vector<std::string> CaptionLines(int mode, const std::string& path, const std::optional<ExifDateTime>& date,
                                      const DateFormat& formatDate);

// Sizes in pixels for one monitor: the text's height (its font's em), the margin
// from the area's edges and the reach of the dark outline.
struct CaptionMetrics {
    int textHeight = 0;
    int margin = 0;
    int outline = 0;
};
// Readable from across a room: about 2.5 % of the monitor's height, and never below
// 9 points at its DPI. An area smaller than the monitor (the preview) shows the same
// caption scaled down with it, at least 6 pixels high so that it still shows.
CaptionMetrics CaptionSize(int areaHeight, int monitorHeight, int dpi);

// Text drawn in the system's UI font, white on black: one byte of coverage a pixel,
// rows top-down, lines aligned right.
struct TextMask {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;
};
using TextDrawer = std::function<TextMask(const std::vector<std::string>& lines, int textHeight)>;

// A caption ready to blend: premultiplied 0xAARRGGBB pixels (B, G, R, A in memory),
// rows top-down of bounds.Width() pixels, and where they go in the window's client
// coordinates.
struct CaptionPixels {
    TRect bounds;
    std::vector<uint32_t> pixels;
};

// White text over a soft dark outline reaching `outline` pixels around it (and a
// little beyond, fading), so that it reads on any picture. At (0, 0).
CaptionPixels OutlinedText(const TextMask& mask, int outline);

// How captions are made: the mode, the date format and the text drawer. Without a
// drawer no caption is made.
struct CaptionStyle {
    int mode = store::cmNone;
    DateFormat formatDate;
    TextDrawer drawText;
};

// The caption of a picture shown in `area` (client coordinates), its text's
// box (without the outline) at the margin from the area's lower right corner; null when it shows nothing.
std::shared_ptr<const CaptionPixels> MakeCaption(const CaptionStyle& style, const std::string& path,
                                                 const TGraphic& picture, const TRect& area,
                                                 const CaptionMetrics& metrics);

// Blends the caption at its place over the frame, inside the clip, at `weight`
// (0 .. kFullWeight) of its own opacity: its picture's weight in a fade.
void BlendCaption(PixelBuffer& target, const TRect& clip, const CaptionPixels& caption, int weight);
