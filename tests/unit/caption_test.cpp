// Captions: the date taken read from each kind's EXIF data in its order of fall-back,
// the dates refused, the folder and file names, the caption's size, its pixels and
// their blending, and captions prepared on the reading thread beside their pictures.
#include "show/Caption.h"
#include "picture/Blend.h"
#include "picture/Exif.h"
#include "picture/Jpeg.h"
#include "picture/Png.h"
#include "picture/WebP.h"
#include "show/ReadAhead.h"

#include "tests/unit/PhotoMetadataSupport.h"
#include "tests/unit/PictureFormats.h"
#include "tests/unit/PictureSupport.h"
#include "tests/unit/ReadAheadFixture.h"
#include "tests/unit/SlideShowFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using photo_metadata::ExifWithDates;

constexpr char kOriginal[] = "2009:08:14 10:20:30";
constexpr char kDigitized[] = "2010:01:02 03:04:05";
constexpr char kDateTime[] = "2011:12:31 23:59:59";

std::optional<ExifDateTime> DateOf(const std::string& exif) {
    return ExifDateTaken(reinterpret_cast<const uint8_t*>(exif.data()), exif.size());
}

ExifDateTime Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return {year, month, day, hour, minute, second};
}

std::string Describe(const std::optional<ExifDateTime>& date) {
    if (!date) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date->year, date->month, date->day, date->hour,
                  date->minute, date->second);
    return text;
}

TEST(ExifDateTaken, OriginalThenDigitizedThenDateTimeInBothByteOrdersWithOrWithoutThePrefix) {
    const struct {
        const char* original;
        const char* digitized;
        const char* dateTime;
        std::optional<ExifDateTime> expected;
    } cases[] = {
        {kOriginal, kDigitized, kDateTime, Date(2009, 8, 14, 10, 20, 30)},
        {"", kDigitized, kDateTime, Date(2010, 1, 2, 3, 4, 5)},
        {"", "", kDateTime, Date(2011, 12, 31, 23, 59, 59)},
        {kOriginal, "", "", Date(2009, 8, 14, 10, 20, 30)},
        {"", kDigitized, "", Date(2010, 1, 2, 3, 4, 5)},
        {"", "", "", std::nullopt},
        // A date refused counts as missing: the next in the order is taken.
        {"0000:00:00 00:00:00", kDigitized, kDateTime, Date(2010, 1, 2, 3, 4, 5)},
        {"2009:13:01 00:00:00", "    :  :     :  :  ", kDateTime, Date(2011, 12, 31, 23, 59, 59)},
        {"0000:00:00 00:00:00", "0000:00:00 00:00:00", "0000:00:00 00:00:00", std::nullopt},
    };
    for (const auto& c : cases)
        for (const bool bigEndian : {false, true})
            for (const bool prefix : {false, true}) {
                SCOPED_TRACE(std::string(c.original) + " | " + c.digitized + " | " + c.dateTime +
                             (bigEndian ? " MM" : " II") + (prefix ? " Exif" : ""));
                std::string exif = ExifWithDates(c.original, c.digitized, c.dateTime, bigEndian);
                if (prefix) exif = std::string("Exif\0\0", 6) + exif;
                EXPECT_EQ(Describe(DateOf(exif)), Describe(c.expected));
            }
}

TEST(ExifDateTaken, DatesNoCalendarHoldsAreRefused) {
    const struct {
        const char* text;
        std::optional<ExifDateTime> expected;
    } cases[] = {
        {"2009:08:14 10:20:30", Date(2009, 8, 14, 10, 20, 30)},
        {"0001:01:01 00:00:00", Date(1, 1, 1)},
        {"9999:12:31 23:59:59", Date(9999, 12, 31, 23, 59, 59)},
        {"2008:02:29 12:00:00", Date(2008, 2, 29, 12)},  // a leap year
        {"2000:02:29 12:00:00", Date(2000, 2, 29, 12)},  // every 400 years
        {"2009:08:14   :  :  ", Date(2009, 8, 14)},      // the time unknown
        {"0000:00:00 00:00:00", std::nullopt},           // a camera without a clock
        {"    :  :     :  :  ", std::nullopt},           // the same, as spaces
        {"0000:08:14 10:20:30", std::nullopt},           // year 0
        {"2009:13:14 10:20:30", std::nullopt},           // month 13
        {"2009:00:14 10:20:30", std::nullopt},
        {"2009:08:00 10:20:30", std::nullopt},
        {"2009:08:32 10:20:30", std::nullopt},
        {"2009:04:31 10:20:30", std::nullopt},
        {"2009:02:29 10:20:30", std::nullopt},  // not a leap year
        {"1900:02:29 10:20:30", std::nullopt},  // nor a century that is not a 400th
        {"2009:08:14 24:00:00", std::nullopt},
        {"2009:08:14 10:60:00", std::nullopt},
        {"2009:08:14 10:20:60", std::nullopt},
        {"2009-08-14 10:20:30", std::nullopt},  // not the EXIF form
        {"2009:8:14 10:20:30 ", std::nullopt},
        {"2009: 8:14 10:20:30", std::nullopt},  // digits and spaces mixed
        {"20O9:08:14 10:20:30", std::nullopt},
        {"2009:08:14 10:2", std::nullopt},  // cut short
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Describe(ParseExifDateTime(c.text)), Describe(c.expected));
        // The same as the only tag of a file.
        EXPECT_EQ(Describe(DateOf(ExifWithDates(c.text, "", ""))), Describe(c.expected));
    }
}

// Offsets in ExifWithDates("", "", kDateTime), little-endian: the TIFF header (8),
// IFD0's count, then its one entry (tag, type, count, offset), the next link (4) and
// the text at 26.
constexpr size_t kDateType = 12, kDateCount = 14, kDateOffset = 18;

std::string Patched(std::string bytes, size_t offset, const std::string& with) {
    return bytes.replace(offset, with.size(), with);
}

TEST(ExifDateTaken, DamagedTagsGiveNone) {
    const std::string exif = ExifWithDates("", "", kDateTime);
    ASSERT_EQ(Describe(DateOf(exif)), Describe(Date(2011, 12, 31, 23, 59, 59)));
    const struct {
        const char* what;
        std::string data;
    } cases[] = {
        {"of type SHORT", Patched(exif, kDateType, std::string("\3\0", 2))},
        {"counted 10", Patched(exif, kDateCount, std::string("\12\0\0\0", 4))},
        {"its text beyond the data", Patched(exif, kDateOffset, std::string("\xF0\0\0\0", 4))},
        {"its text cut short", exif.substr(0, exif.size() - 5)},
        {"IFD0 beyond the data", Patched(exif, 4, std::string("\xF0\0\0\0", 4))},
        {"no TIFF header", Patched(exif, 0, "XX")},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DateOf(c.data));
    }
}

enum class Kind { Jpeg, Png, WebP };

std::unique_ptr<TGraphic> LoadedWithExif(Kind kind, const std::string& tiff) {
    const PixelBuffer pixels(16, 12, 0x808080);
    picture_formats::Rgba rgba{16, 12, std::vector<uint8_t>(16 * 12 * 4, 0x80)};
    switch (kind) {
    case Kind::Jpeg: {
        auto jpeg = std::make_unique<TJPEGImage>();
        picture_support::JpegSegments segments;
        if (!tiff.empty()) segments.emplace_back(JPEG_APP0 + 1, std::string("Exif\0\0", 6) + tiff);
        jpeg->LoadFromBytes(picture_support::EncodeJpeg(pixels, 90, 1, false, segments));
        return jpeg;
    }
    case Kind::Png: {
        auto png = std::make_unique<TPngImage>();
        picture_formats::PngForm form{PNG_COLOR_TYPE_RGB, 8};
        form.exif = tiff;
        png->LoadFromBytes(picture_formats::EncodePng(rgba, form));
        return png;
    }
    case Kind::WebP: {
        auto webp = std::make_unique<TWebPImage>();
        webp->LoadFromBytes(picture_formats::WebPWithChunks(picture_formats::EncodeWebP(rgba, true, false), tiff, ""));
        return webp;
    }
    }
    return nullptr;
}

// Each kind's reader finds the date where its files keep the EXIF data, and the
// slideshow's holder carries it along; a file without one has none.
TEST(ExifDateTaken, EveryKindReadsItsDateAndTheHolderCarriesIt) {
    const struct {
        const char* original;
        const char* digitized;
        const char* dateTime;
        std::optional<ExifDateTime> expected;
    } dates[] = {
        {kOriginal, kDigitized, kDateTime, Date(2009, 8, 14, 10, 20, 30)},
        {"", kDigitized, kDateTime, Date(2010, 1, 2, 3, 4, 5)},
        {"", "", kDateTime, Date(2011, 12, 31, 23, 59, 59)},
        {"0000:00:00 00:00:00", "", "", std::nullopt},
    };
    for (const Kind kind : {Kind::Jpeg, Kind::Png, Kind::WebP})
        for (const auto& d : dates) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ": " + d.original + " | " + d.digitized + " | " +
                         d.dateTime);
            const std::unique_ptr<TGraphic> picture =
                LoadedWithExif(kind, ExifWithDates(d.original, d.digitized, d.dateTime, kind == Kind::WebP));
            EXPECT_EQ(Describe(picture->DateTaken()), Describe(d.expected));
            TJPEGImage holder;
            holder.Assign(*picture);
            EXPECT_EQ(Describe(holder.DateTaken()), Describe(d.expected));
            EXPECT_EQ(Describe(holder.Clone()->DateTaken()), Describe(d.expected));
            holder.Clear();
            EXPECT_FALSE(holder.DateTaken());
        }
    for (const Kind kind : {Kind::Jpeg, Kind::Png, Kind::WebP}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_FALSE(LoadedWithExif(kind, "")->DateTaken());
    }
}

// ---- Names

TEST(CaptionNames, TheFoldersNameAndTheFilesNameOfEveryKindOfPath) {
    const struct {
        const char* path;
        const char* folder;
        const char* file;
    } cases[] = {
        {"C:\\写真\\2009 夏\\海.jpg", "2009 夏", "海.jpg"},
        {"C:\\写真\\表示.jpg", "写真", "表示.jpg"},  // 表 ends in 0x5C in Shift-JIS
        {"C:\\pic.jpg", "C:\\", "pic.jpg"},          // a drive's root has no name
        {"C:pic.jpg", "C:", "pic.jpg"},
        {"D:/photos/trip/pic.jpg", "trip", "pic.jpg"},
        {"\\\\server\\share\\pic.jpg", "\\\\server\\share", "pic.jpg"},
        {"\\\\server\\share\\家族\\pic.jpg", "家族", "pic.jpg"},
        {"\\\\?\\C:\\long\\pic.jpg", "long", "pic.jpg"},
        // Names the code page cannot hold stay as they are.
        {"C:\\Фото\\café ☕\\사진 😀.jpg", "café ☕", "사진 😀.jpg"},
        {"pic.jpg", "", "pic.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderName(c.path), c.folder);
        EXPECT_EQ(FileName(c.path), c.file);
    }
}

std::string Formatted(const ExifDateTime& date) {
    return std::to_string(date.year) + "年" + std::to_string(date.month) + "月" + std::to_string(date.day) + "日";
}

TEST(CaptionNames, EachModeShowsItsLinesAndAPictureWithoutADateNoDate) {
    using Lines = std::vector<std::string>;
    const std::string path = "C:\\写真\\夏休み\\IMG_0001.JPG";
    const ExifDateTime date = Date(2009, 8, 14, 10, 20, 30);
    const struct {
        int mode;
        std::optional<ExifDateTime> date;
        Lines expected;
    } cases[] = {
        {store::cmNone, date, {}},
        {store::cmDateTaken, date, {"2009年8月14日"}},
        {store::cmDateTaken, std::nullopt, {}},
        {store::cmDateAndFolder, date, {"2009年8月14日", "夏休み"}},
        {store::cmDateAndFolder, std::nullopt, {"夏休み"}},
        {store::cmFileName, date, {"IMG_0001.JPG"}},
        {store::cmFileName, std::nullopt, {"IMG_0001.JPG"}},
        {7, date, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(CaptionLines(c.mode, path, c.date, Formatted), c.expected);
    }
    // A date Windows cannot write is no date either.
    EXPECT_EQ(CaptionLines(store::cmDateTaken, path, date, [](const ExifDateTime&) { return std::string(); }), Lines{});
}

// ---- Size

TEST(CaptionSize, AboutTwoAndAHalfPercentOfTheMonitorNeverBelowNinePointsAndScaledInThePreview) {
    const struct {
        int area, monitor, dpi;
        int textHeight;
    } cases[] = {
        {1080, 1080, 96, 27},                         // 2.5 %
        {2160, 2160, 96, 54}, {2160, 2160, 192, 54},  // large enough at any DPI
        {768, 768, 96, 19},   {768, 768, 192, 24},    // 9 points at 192 DPI are more than 2.5 %
        {480, 480, 96, 12},                           // 9 points at 96 DPI
        {540, 1080, 96, 14},                          // half the monitor: half the caption
        {112, 768, 96, 6},                            // the preview: scaled, yet still there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.area) + " of " + std::to_string(c.monitor) + " at " + std::to_string(c.dpi));
        const CaptionMetrics metrics = CaptionSize(c.area, c.monitor, c.dpi);
        EXPECT_EQ(metrics.textHeight, c.textHeight);
        EXPECT_EQ(metrics.margin, c.textHeight);
        EXPECT_GE(metrics.outline, 1);
        EXPECT_LE(metrics.outline, c.textHeight / 6 + 1);
    }
    EXPECT_EQ(CaptionSize(0, 768, 96).textHeight, 0);
}

// ---- Pixels

// A mask with a filled block of text, `border` pixels of nothing around it.
TextMask Block(int width, int height, int border) {
    TextMask mask{width + 2 * border, height + 2 * border, {}};
    mask.coverage.assign(static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height), 0);
    for (int y = border; y < border + height; ++y)
        for (int x = border; x < border + width; ++x) mask.coverage[static_cast<size_t>(y * mask.width + x)] = 255;
    return mask;
}

uint32_t At(const CaptionPixels& caption, int x, int y) {
    return caption
        .pixels[static_cast<size_t>(y) * static_cast<size_t>(caption.bounds.Width()) + static_cast<size_t>(x)];
}

TEST(CaptionPixels, WhiteTextOverASoftDarkOutlineAsPremultipliedPixels) {
    for (const int outline : {1, 2, 5}) {
        SCOPED_TRACE(outline);
        const TextMask mask = Block(10, 6, 0);
        const CaptionPixels caption = OutlinedText(mask, outline);
        const int pad = (caption.bounds.Width() - mask.width) / 2;
        ASSERT_GE(pad, outline);
        ASSERT_EQ(caption.bounds, Rect(0, 0, 10 + 2 * pad, 6 + 2 * pad));
        ASSERT_EQ(caption.pixels.size(), static_cast<size_t>(caption.bounds.Width() * caption.bounds.Height()));
        // The text: opaque white.
        EXPECT_EQ(At(caption, pad + 5, pad + 3), 0xFFFFFFFFu);
        // Right beside it: dark, mostly opaque, no colour of its own.
        const uint32_t beside = At(caption, pad - 1, pad + 3);
        EXPECT_EQ(beside & 0xFFFFFF, 0u);
        EXPECT_GE(beside >> 24, 0x80u);
        // Softer further out, faint at the corners.
        EXPECT_LE(At(caption, 0, pad + 3) >> 24, beside >> 24);
        EXPECT_LT(At(caption, 0, 0) >> 24, 0x20u);
        EXPECT_EQ(At(caption, 0, 0) & 0xFFFFFF, 0u);
        for (const uint32_t pixel : caption.pixels) {
            const uint32_t alpha = pixel >> 24;
            ASSERT_LE(pixel >> 16 & 0xFF, alpha);
            ASSERT_LE(pixel & 0xFF, alpha);
        }
    }
    EXPECT_TRUE(OutlinedText(TextMask{}, 2).pixels.empty());
}

TEST(CaptionPixels, BlendedAtItsPlaceWithItsPicturesWeightAndNothingElsewhere) {
    CaptionPixels caption = OutlinedText(Block(8, 4, 0), 2);
    caption.bounds = Rect(20, 10, 20 + caption.bounds.Width(), 10 + caption.bounds.Height());
    const int pad = 4;
    for (const uint32_t background : {0xFFFFFFu, 0x000000u, 0x3060C0u}) {
        SCOPED_TRACE(background);
        PixelBuffer frame(40, 30, background);
        BlendCaption(frame, Rect(0, 0, 40, 30), caption, kFullWeight);
        EXPECT_EQ(frame.Pixel(20 + pad + 3, 10 + pad + 2), 0xFFFFFFu);           // the text
        EXPECT_LE(frame.Pixel(20 + pad - 1, 10 + pad + 2) >> 16 & 0xFF, 0x30u);  // its outline, dark
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= caption.bounds.Left && x < caption.bounds.Right && y >= caption.bounds.Top &&
                                    y < caption.bounds.Bottom;
                if (!inside) {
                    ASSERT_EQ(frame.Pixel(x, y), background) << x << ", " << y;
                }
            }
        }

        // Half its weight: half way between the frame and the caption over it.
        PixelBuffer half(40, 30, background);
        BlendCaption(half, Rect(0, 0, 40, 30), caption, kFullWeight / 2);
        const int level = static_cast<int>(half.Pixel(20 + pad + 3, 10 + pad + 2) >> 8 & 0xFF);
        const int expected = (255 + static_cast<int>(background >> 8 & 0xFF)) / 2;
        EXPECT_NEAR(level, expected, 2);
        // None: the frame as it was; and only inside the clip.
        PixelBuffer none(40, 30, background);
        BlendCaption(none, Rect(0, 0, 40, 30), caption, 0);
        BlendCaption(none, Rect(0, 0, 20, 30), caption, kFullWeight);
        EXPECT_EQ(none.Pixels(), PixelBuffer(40, 30, background).Pixels());
    }
}

// A drawer standing in for GDI: a block as wide as the longest line's bytes, a line high each.
TextDrawer BlockDrawer(std::vector<std::vector<std::string>>* drawn = nullptr) {
    return [drawn](const std::vector<std::string>& lines, int textHeight) {
        if (drawn) drawn->push_back(lines);
        size_t longest = 0;
        for (const std::string& line : lines) longest = std::max(longest, line.size());
        return Block(static_cast<int>(longest), textHeight * static_cast<int>(lines.size()), 0);
    };
}

TEST(CaptionPixels, MadeForItsPictureInTheLowerRightCornerOfItsArea) {
    const std::unique_ptr<TGraphic> dated = LoadedWithExif(Kind::Png, ExifWithDates(kOriginal, "", ""));
    const std::unique_ptr<TGraphic> undated = LoadedWithExif(Kind::Png, "");
    std::vector<std::vector<std::string>> drawn;
    const CaptionStyle style{store::cmDateAndFolder, Formatted, BlockDrawer(&drawn)};
    const CaptionMetrics metrics{20, 19, 2};
    const TRect area = Rect(1024, 0, 1624, 800);  // a second monitor's
    const auto caption = MakeCaption(style, "C:\\旅行\\a.png", *dated, area, metrics);
    ASSERT_TRUE(caption);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (std::vector<std::string>{"2009年8月14日", "旅行"}));
    // The text's box at the margin from the corner; its outline reaches beyond.
    const int width = static_cast<int>(std::string("2009年8月14日").size()), height = 40;
    const int pad = (caption->bounds.Width() - width) / 2;
    EXPECT_EQ(caption->bounds, Rect(1624 - 19 - width - pad, 800 - 19 - height - pad, 1624 - 19 + pad, 800 - 19 + pad));

    EXPECT_FALSE(
        MakeCaption({store::cmDateTaken, Formatted, BlockDrawer()}, "C:\\旅行\\a.png", *undated, area, metrics));
    EXPECT_FALSE(MakeCaption({store::cmNone, Formatted, BlockDrawer()}, "C:\\旅行\\a.png", *dated, area, metrics));
    EXPECT_FALSE(MakeCaption({store::cmDateTaken, Formatted, nullptr}, "C:\\旅行\\a.png", *dated, area, metrics));
}

// ---- On the reading thread

class CaptionReadAheadTest : public ReadAheadFixture {};

std::string SolidPng(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    picture_formats::Rgba rgba{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (size_t i = 0; i < rgba.bytes.size(); i += 4) {
        rgba.bytes[i] = red;
        rgba.bytes[i + 1] = green;
        rgba.bytes[i + 2] = blue;
        rgba.bytes[i + 3] = 255;
    }
    return picture_formats::EncodePng(rgba, picture_formats::PngForm{PNG_COLOR_TYPE_RGB, 8});
}

std::string DatedPng(const char* original) {
    picture_formats::Rgba rgba{16, 12, std::vector<uint8_t>(16 * 12 * 4, 0xFF)};
    picture_formats::PngForm form{PNG_COLOR_TYPE_RGB, 8};
    form.exif = ExifWithDates(original, "", "");
    return picture_formats::EncodePng(rgba, form);
}

// Each picture's caption is drawn once, on the reading thread, beside it, naming its
// own file's folder; a missing file brings neither.
TEST_F(CaptionReadAheadTest, EachPictureComesWithItsCaptionDrawnOnTheReadingThread) {
    AddFile("dated.png", DatedPng(kOriginal));
    List("missing.png");
    AddFile("undated.png", DatedPng("0000:00:00 00:00:00"));
    const std::string folderName = std::filesystem::path(folder.path("x")).parent_path().filename().string();
    ASSERT_FALSE(folderName.empty());
    std::vector<std::thread::id> threads;
    std::vector<std::vector<std::string>> drawn;
    std::mutex drawnMutex;
    show.FCaptionStyle = {store::cmDateAndFolder, Formatted,
                          [&](const std::vector<std::string>& lines, int textHeight) {
                              std::lock_guard<std::mutex> lock(drawnMutex);
                              threads.push_back(std::this_thread::get_id());
                              drawn.push_back(lines);
                              return BlockDrawer()(lines, textHeight);
                          }};
    const std::unique_ptr<ReadAhead> reader = Reader();
    MonitorLayout layout{1024, 768, 0, 0, CaptionSize(768, 768, 96)};
    using Lines = std::vector<std::string>;
    const std::optional<Lines> expected[] = {Lines{"2009年8月14日", folderName}, std::nullopt, Lines{folderName},
                                             Lines{"2009年8月14日", folderName}};
    for (const auto& lines : expected) {
        reader->Start({layout});
        WaitReady();
        PreparedTick tick = reader->Take();
        ASSERT_FALSE(tick.error);
        ASSERT_EQ(tick.captions.size(), 1u);
        ASSERT_EQ(tick.captions[0] != nullptr, lines.has_value());
        if (lines) {
            std::lock_guard<std::mutex> lock(drawnMutex);
            ASSERT_FALSE(drawn.empty());
            EXPECT_EQ(drawn.back(), *lines);
            // Its text's box 19 pixels from the corner (2.5 % of 768).
            size_t longest = 0;
            for (const std::string& line : *lines) longest = std::max(longest, line.size());
            const TRect& bounds = tick.captions[0]->bounds;
            const int pad = (bounds.Width() - static_cast<int>(longest)) / 2;
            EXPECT_EQ(bounds.Right, 1024 - 19 + pad);
            EXPECT_EQ(bounds.Bottom, 768 - 19 + pad);
        }
        ShowPreparedTick(show, std::move(tick), {&image});
    }
    std::lock_guard<std::mutex> lock(drawnMutex);
    ASSERT_EQ(threads.size(), 3u);
    for (const std::thread::id thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
}

// Over two monitors each caption names the file its own monitor shows, also when
// the pictures are swapped onto monitors of their shape, and sits in that monitor's
// lower right corner.
TEST_F(CaptionReadAheadTest, EveryMonitorsCaptionNamesItsOwnPicture) {
    AddFile("tall-portrait.png", SolidPng(30, 40, 0, 255, 0));
    AddFile("wide.png", SolidPng(40, 30, 255, 0, 0));
    show.FMonitors = 2;
    show.FMatchShape = true;
    show.FCaptionStyle = {store::cmFileName, Formatted, BlockDrawer()};
    TImage second;
    second.SetCenter(true);
    second.SetParentClientSize(600, 800);
    second.SetParentOrigin(1024, 0);
    const std::unique_ptr<ReadAhead> reader = Reader();
    reader->Start({{1024, 768, 0, 0, CaptionSize(768, 768, 96)}, {600, 800, 1024, 0, CaptionSize(800, 800, 96)}});
    WaitReady();
    PreparedTick tick = reader->Take();
    ASSERT_EQ(tick.captions.size(), 2u);
    const struct {
        const char* name;
        int right, bottom, margin;
    } expected[] = {{"wide.png", 1024, 768, 19}, {"tall-portrait.png", 1624, 800, 20}};
    for (size_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        ASSERT_TRUE(tick.captions[m]);
        const TRect& bounds = tick.captions[m]->bounds;
        const int width = static_cast<int>(std::string(expected[m].name).size());
        const int pad = (bounds.Width() - width) / 2;
        EXPECT_EQ(bounds.Height() - 2 * pad, CaptionSize(expected[m].bottom, expected[m].bottom, 96).textHeight);
        EXPECT_EQ(bounds.Right, expected[m].right - expected[m].margin + pad);
        EXPECT_EQ(bounds.Bottom, expected[m].bottom - expected[m].margin + pad);
    }
    ShowPreparedTick(show, std::move(tick), {&image, &second});
    EXPECT_EQ(image.Picture().Width(), 40);  // the wide picture on the landscape monitor
}

}  // namespace
