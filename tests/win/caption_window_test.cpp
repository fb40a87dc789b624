// Captions in the slideshow window, with its clock held: the user's long date, text
// drawn in the system's UI font, and the caption's pixels over a white and a black
// photo in the lower right corner, nothing elsewhere; fading with its picture, and
// in the preview. The DPI run (tests/run/dpi_test.sh) repeats them at 144 and 192 DPI.
#include "show/CaptionText.h"
#include "show/UnMain.h"
#include "tests/e2e/ScreenSaverRun.h"
#include "tests/unit/PhotoMetadataSupport.h"
#include "tests/unit/TempFolder.h"
#include "tests/win/LoopUntil.h"
#include "tests/win/PlatformCodePage.h"
#include "tests/win/RenderBackends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// A JPEG of one colour, its EXIF DateTimeOriginal the date given (none: no EXIF).
std::string PhotoOf(uint32_t colour, const std::string& original) {
    const PixelBuffer pixels(64, 48, colour);
    picture_support::JpegSegments segments;
    if (!original.empty())
        segments.emplace_back(JPEG_APP0 + 1,
                              std::string("Exif\0\0", 6) + photo_metadata::ExifWithDates(original, "", ""));
    return picture_support::EncodeJpeg(pixels, 95, 1, false, segments);
}

class CaptionFiles {
public:
    std::string BasePath() const { return folder_.path("Tolvex"); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        e2e::writeBytes(codepage::widen(folder_.path(name)), bytes);
        return folder_.path(name);
    }
    void WriteLines(const std::string& name, const std::vector<std::string>& lines) const {
        std::string bytes;
        for (const std::string& line : lines) bytes += platformToAnsi(line) + "\r\n";
        Write(name, bytes);
    }
    // Settings and the group of these pictures, every picture for five minutes.
    void WriteShow(const std::vector<std::string>& pictures, const std::vector<std::string>& more = {}) {
        more_ = more;
        WriteCaption(0);
        std::vector<std::string> group{"標準"};
        group.insert(group.end(), pictures.begin(), pictures.end());
        WriteLines("TOLVEX0.GRD", group);
    }
    // The same settings with captions of this mode.
    void WriteCaption(int mode) const {
        std::vector<std::string> settings{"[Time]", "Count=3000", "[Show]", "Size=1",
                                          "Caption=" + std::to_string(mode)};
        settings.insert(settings.end(), more_.begin(), more_.end());
        WriteLines("Tolvex.INI", settings);
    }

private:
    TempFolder folder_;
    std::vector<std::string> more_;
};

struct ApplicationReset {
    ~ApplicationReset() {
        Application.OnActivate = nullptr;
        ShowWindow(Application.Handle(), SW_HIDE);
    }
};

// The window of a run on these files with captions of this mode ("Show"/"Caption"), its clock held at
// `now`, shown, once its first picture is there.
FormPtr<TFmMain> ShownSlideshow(const CaptionFiles& files, int mode, uint64_t& now) {
    files.WriteCaption(mode);
    FormPtr<TFmMain> form = MakeForm<TFmMain>(files.BasePath());
    form->FClock = [&now] { return now; };
    form->DoCreate();
    form->FCloseOnInput = false;
    form->Show();
    EXPECT_TRUE(loopUntil([&] { return form->GrpImage.Picture().Graphic() != nullptr; }));
    return form;
}

PixelBuffer Frame(TFmMain& form) {
    const TRect client = form.ClientRect();
    PixelBuffer frame(client.Width(), client.Height());
    form.PaintTo(frame);
    return frame;
}

// The DPI the test runs at: the DPI run says; otherwise the prefix's own, 96.
int TestDpi() {
    const char* dpi = std::getenv("TOLVEX_TEST_DPI");
    return dpi ? std::atoi(dpi) : 96;
}

// Keeps a frame for the report where the DPI run collects its screenshots.
void KeepShot(const PixelBuffer& frame, const std::string& name) {
    const char* shots = std::getenv("TOLVEX_DPI_SHOTS");
    if (!shots) return;
    e2e::writeBytes(codepage::widen(std::string(shots) + "\\" + name + ".bmp"),
                    e2e::bmpBytes(frame.Width(), frame.Height(), [&](int x, int y) { return frame.Pixel(x, y); }));
}

int Level(uint32_t pixel) { return std::max({pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF}); }

// Where a frame differs from another, and how.
struct Difference {
    TRect box = Rect(0, 0, 0, 0);  // every pixel that differs
    int light = 0;                 // pixels of level 224 and more
    int dark = 0;                  // pixels of level 64 and less
    TRect lightBox = Rect(0, 0, 0, 0);
};

Difference Compare(const PixelBuffer& frame, const PixelBuffer& plain) {
    Difference difference;
    bool any = false, anyLight = false;
    const auto extend = [](TRect& box, bool& seen, int x, int y) {
        box = seen ? Rect(std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                          std::max(box.Bottom, y + 1))
                   : Rect(x, y, x + 1, y + 1);
        seen = true;
    };
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            const uint32_t pixel = frame.Pixel(x, y) & 0xFFFFFF;
            if (pixel == (plain.Pixel(x, y) & 0xFFFFFF)) continue;
            extend(difference.box, any, x, y);
            if (Level(pixel) >= 224) {
                ++difference.light;
                extend(difference.lightBox, anyLight, x, y);
            }
            if (Level(pixel) <= 64) ++difference.dark;
        }
    return difference;
}

// The year, month and day in kanji; the user's format may go on with the day of the
// week (Wine's Japanese long date does: "2009年8月14日金曜日").
// Runs of 1 to `widest` light pixels (level 224 and more) with a dark one (64 and
// less) on each side, on the rows of the box.
int StrokesBetweenDark(const PixelBuffer& frame, const TRect& box, int widest) {
    int strokes = 0;
    for (int y = box.Top; y < box.Bottom; ++y) {
        int run = -1;  // light pixels since the last dark one; -1 before any
        for (int x = box.Left; x < box.Right; ++x) {
            const int level = Level(frame.Pixel(x, y));
            if (level <= 64) {
                if (run >= 1 && run <= widest) ++strokes;
                run = 0;
            } else if (level >= 224 && run >= 0) {
                ++run;  // grey levels between, the edges of strokes, are passed over
            }
        }
    }
    return strokes;
}

TEST(CaptionText, TheUsersLongDateOnAJapaneseSystem) {
    const struct {
        ExifDateTime date;
        std::string expected;
    } cases[] = {
        {{2009, 8, 14, 10, 20, 30}, "2009年8月14日"},
        {{2027, 1, 3, 0, 0, 0}, "2027年1月3日"},
        {{1999, 12, 31, 23, 59, 59}, "1999年12月31日"},
    };
    for (const auto& c : cases) {
        const std::string date = UserLongDate(c.date);
        EXPECT_EQ(date.substr(0, c.expected.size()), c.expected) << date;
    }
}

int InkRows(const TextMask& mask) {
    int rows = 0;
    for (int y = 0; y < mask.height; ++y) {
        const auto row = mask.coverage.begin() + static_cast<std::ptrdiff_t>(y) * mask.width;
        rows += std::any_of(row, row + mask.width, [](uint8_t c) { return c >= 128; }) ? 1 : 0;
    }
    return rows;
}

TEST(CaptionText, DrawnInGreyLevelsAtTheHeightAskedWithTheTextAsUnicode) {
    const TextDrawer draw = SystemFontTextDrawer();
    const TextMask small = draw({"2009年8月14日"}, 20);
    const TextMask large = draw({"2009年8月14日"}, 40);
    ASSERT_GT(small.width, 0);
    ASSERT_EQ(small.coverage.size(), static_cast<size_t>(small.width) * static_cast<size_t>(small.height));
    EXPECT_NEAR(InkRows(large), 2 * InkRows(small), 3);
    EXPECT_GE(InkRows(small), 12);
    EXPECT_LE(small.height, 30);
    // Antialiased: levels between none and full.
    EXPECT_TRUE(std::any_of(small.coverage.begin(), small.coverage.end(), [](uint8_t c) { return c > 32 && c < 224; }));
    // A name the code page cannot hold is not drawn as the code page would write it.
    const TextMask unicode = draw({"café ☕"}, 24);
    const TextMask ansi = draw({codepage::fromAnsi(codepage::toAnsi("café ☕"))}, 24);
    EXPECT_NE(unicode.coverage, ansi.coverage);
    // Two lines, each aligned right: both end at the same column, give or take a stroke.
    const TextMask lines = draw({"2009年8月14日", "夏"}, 20);
    const auto lastInk = [&](int top, int bottom) {
        int last = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < lines.width; ++x)
                if (lines.coverage[static_cast<size_t>(y * lines.width + x)] >= 128) last = std::max(last, x);
        return last;
    };
    const int first = lastInk(0, lines.height / 2), second = lastInk(lines.height / 2, lines.height);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NEAR(first, second, 3);
}

// The caption on a white and a black photo: light text with a dark outline in the
// lower right corner, sized from the monitor's height and DPI; nothing elsewhere;
// and a photo without a date shows none.
TEST(SlideshowCaption, LightTextWithADarkOutlineInTheLowerRightCornerAndNothingElsewhere) {
    const int dpi = TestDpi();
    const struct {
        const char* name;
        uint32_t colour;
        bool dated;
    } cases[] = {{"white", 0xFFFFFF, true}, {"black", 0x000000, true}, {"undated", 0x000000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionFiles files;
        files.WriteShow({files.Write("photo.jpg", PhotoOf(c.colour, c.dated ? "2009:08:14 10:20:30" : ""))});
        ApplicationReset reset;
        uint64_t now = 0;
        PixelBuffer plain, captioned;
        {
            FormPtr<TFmMain> form = ShownSlideshow(files, store::cmNone, now);
            plain = Frame(*form);
            form->Close();
        }
        {
            FormPtr<TFmMain> form = ShownSlideshow(files, store::cmDateTaken, now);
            captioned = Frame(*form);
            form->Close();
        }
        ASSERT_EQ(captioned.Width(), plain.Width());
        const Difference difference = Compare(captioned, plain);
        if (!c.dated) {
            EXPECT_EQ(difference.box, Rect(0, 0, 0, 0));
            continue;
        }
        KeepShot(captioned, std::string("caption-") + c.name);
        const int width = captioned.Width(), height = captioned.Height();
        // About 2.5 % of the screen's height, never below 9 points at its DPI.
        const int textHeight = std::max(height * 25 / 1000, 12 * dpi / 96);
        const TRect& box = difference.box;
        EXPECT_GT(box.Left, width / 2);
        EXPECT_GT(box.Top, height * 3 / 4);
        EXPECT_LT(box.Right, width - textHeight / 2);
        EXPECT_LT(box.Bottom, height - textHeight / 2);
        EXPECT_GT(box.Right, width - 3 * textHeight);
        EXPECT_GT(box.Bottom, height - 3 * textHeight);
        if (c.colour == 0xFFFFFF) {
            // The outline shows on white, around strokes as white as the photo: on a
            // row, dark, a few white pixels, dark again.
            EXPECT_GT(difference.dark, 50);
            EXPECT_GT(StrokesBetweenDark(captioned, box, textHeight / 4), 10);
        } else {
            EXPECT_GT(difference.light, 30);
            const int inkHeight = difference.lightBox.Height();
            EXPECT_GE(inkHeight, textHeight * 6 / 10);
            EXPECT_LE(inkHeight, textHeight * 12 / 10);
        }
    }
}

uint32_t LightestIn(const PixelBuffer& frame, const TRect& box) {
    uint32_t lightest = 0;
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int x = box.Left; x < box.Right; ++x)
            lightest = std::max<uint32_t>(lightest, static_cast<uint32_t>(Level(frame.Pixel(x, y))));
    return lightest;
}

// A dated photo fading into one without a date, and the other way round: the
// caption fades out or in with its picture, by the held clock.
TEST(SlideshowCaption, TheCaptionFadesWithItsPicture) {
    for (const bool firstDated : {true, false}) {
        SCOPED_TRACE(firstDated ? "dated, then undated" : "undated, then dated");
        CaptionFiles files;
        const std::string dated = files.Write("dated.jpg", PhotoOf(0x000000, "2009:08:14 10:20:30"));
        const std::string undated = files.Write("undated.jpg", PhotoOf(0x000000, ""));
        files.WriteShow(
            firstDated ? std::vector<std::string>{dated, undated} : std::vector<std::string>{undated, dated},
            {"Fade=10"});
        ApplicationReset reset;
        uint64_t now = 0;
        FormPtr<TFmMain> form = ShownSlideshow(files, store::cmDateTaken, now);
        ASSERT_TRUE(loopUntil([&] { return form->FReadAhead && form->FReadAhead->Ready(); }));
        form->ShowNextPicture();
        ASSERT_TRUE(form->FSchedule->Fading());
        std::vector<PixelBuffer> frames;
        for (const uint64_t at : {0, 500, 1000}) {
            now = at;
            frames.push_back(Frame(*form));
        }
        ASSERT_TRUE(loopUntil([&] { return !form->FSchedule->Fading(); }));
        frames.push_back(Frame(*form));
        form->Close();

        const PixelBuffer black(frames[0].Width(), frames[0].Height(), 0);
        const TRect box = Compare(firstDated ? frames.front() : frames.back(), black).box;
        ASSERT_GT(box.Width(), 0);
        const uint32_t full = LightestIn(firstDated ? frames.front() : frames.back(), box);
        ASSERT_GE(full, 224u);
        const uint32_t expected[] = {firstDated ? full : 0, full / 2, firstDated ? 0 : full, firstDated ? 0 : full};
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(static_cast<int>(LightestIn(frames[i], box)), static_cast<int>(expected[i]), 16);
        }
    }
}

// Whether the screen shows the frame within `levels` of each byte.
bool ScreenShows(const PixelBuffer& frame, int levels) {
    const e2e::ScreenShot shot;
    if (shot.Width() < frame.Width() || shot.Height() < frame.Height()) return false;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            const uint32_t a = shot.Pixel(x, y), b = frame.Pixel(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > levels)
                    return false;
        }
    return true;
}

// Through either backend the full-screen window shows the caption as the processor
// paints it into the window's pixels: over its picture, fading with it.
TEST(SlideshowCaption, TheScreenShowsTheCaptionAndItsFadeOnBothBackends) {
    for (const render_backends::Case& backend : render_backends::kBoth) {
        SCOPED_TRACE(backend.name);
        const render_backends::Forced forced(backend.kind);
        CaptionFiles files;
        const std::string dated = files.Write("dated.jpg", PhotoOf(0x3060A0, "2009:08:14 10:20:30"));
        const std::string other = files.Write("other.jpg", PhotoOf(0xC08040, "2011:03:01 08:00:00"));
        files.WriteShow({dated, other}, {"Fade=10"});
        ApplicationReset reset;
        uint64_t now = 0;
        FormPtr<TFmMain> form = ShownSlideshow(files, store::cmDateTaken, now);
        ASSERT_TRUE(loopUntil([&] { return form->FRenderer != nullptr; }));
        EXPECT_EQ(form->FRenderer->Kind(), backend.kind);
        const PixelBuffer first = Frame(*form);
        ASSERT_GT(Compare(first, PixelBuffer(first.Width(), first.Height(), 0x3060A0)).light, 0) << "a caption";
        EXPECT_TRUE(loopUntil([&] { return ScreenShows(first, 2); }));
        ASSERT_TRUE(loopUntil([&] { return form->FReadAhead && form->FReadAhead->Ready(); }));
        form->ShowNextPicture();
        ASSERT_TRUE(form->FSchedule->Fading());
        for (const uint64_t at : {250, 500, 750, 1000}) {
            SCOPED_TRACE(at);
            now = at;
            form->Timer1Timer();
            const PixelBuffer expected = Frame(*form);
            EXPECT_TRUE(loopUntil([&] { return ScreenShows(expected, 2); }));
        }
        form->Close();
    }
}

// The preview shows the caption too, scaled to the host, in its lower right corner.
TEST(SlideshowCaption, ThePreviewShowsItScaledToTheHost) {
    CaptionFiles files;
    files.WriteShow({files.Write("photo.jpg", PhotoOf(0x000000, "2009:08:14 10:20:30"))});
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 50, 60, 304, 224, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    PreviewWnd = host;
    {
        ApplicationReset reset;
        uint64_t now = 0;
        FormPtr<TFmMain> form = ShownSlideshow(files, store::cmDateTaken, now);
        const PixelBuffer frame = Frame(*form);
        ASSERT_EQ(frame.Width(), 304);
        KeepShot(frame, "caption-preview");
        const Difference difference = Compare(frame, PixelBuffer(304, 224, 0));
        // The full screen's caption scaled by 224 / screen height.
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        const int scaled = std::max(6, std::max(screenHeight * 25 / 1000, 12 * TestDpi() / 96) * 224 / screenHeight);
        EXPECT_GT(difference.light, 5);
        EXPECT_GT(difference.box.Left, 304 / 3);
        EXPECT_GT(difference.box.Top, 224 * 3 / 4);
        EXPECT_LE(difference.lightBox.Height(), scaled + 2);
        EXPECT_LT(difference.box.Bottom, 224);
        EXPECT_LT(difference.box.Right, 304);
    }
    PreviewWnd = nullptr;
    DestroyWindow(host);
}

}  // namespace
