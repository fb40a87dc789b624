#include "show/SlideShow.h"
#include "base/Files.h"
#include "base/SysUtils.h"
#include "tests/unit/BmpFile.h"
#include "tests/unit/PhotoMetadataSupport.h"
#include "tests/unit/SlideShowFolder.h"
#include "tests/unit/TempFolder.h"
#include "tests/unit/TestGraphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The slide timer, as the slideshow sees it: every interval set, in order.
class FakeTimer : public IntervalTimer {
public:
    int Interval() const override { return interval_; }
    void SetInterval(int milliseconds) override {
        interval_ = milliseconds;
        history.push_back(milliseconds);
    }
    std::vector<int> history;

private:
    int interval_ = 1000;  // the platform's default
};

// A 24-bit bottom-up BMP of one colour.
std::string BmpBytes(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
    const uint32_t colour = uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
    return bmp_file::Of(width, height, [colour](int, int) { return colour; });
}

// A baseline JPEG of one grey level, made with libjpeg's own compressor.
std::string JpegBytes(int width, int height, uint8_t grey) {
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &output, &size);
    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_start_compress(&compressor, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3, grey);
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&compressor, rows, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::string bytes(reinterpret_cast<const char*>(output), size);
    std::free(output);
    return bytes;
}

// The slideshow's slide advance on the folder's list, recording each path it asks about.
class SlideShowTest : public SlideShowFolderTest {
protected:
    void Next() {
        ShowNextPicture(show, image, timer, [this](const std::string& path) { return Exists(path); });
    }
    bool Exists(const std::string& path) {
        asked.push_back(path);
        return SlideShowFolderTest::Exists(path);
    }

    // The natural size of the picture the control holds, "none" without one.
    std::string Shown() const {
        const TGraphic* graphic = image.Picture().Graphic();
        if (!graphic) return "none";
        return std::to_string(graphic->Width()) + "x" + std::to_string(graphic->Height());
    }

    FakeTimer timer;
    std::vector<std::string> asked;
};

TEST_F(SlideShowTest, ShowsTheListInOrderAndWrapsAround) {
    AddFile("one.jpg", JpegBytes(30, 20, 0x40));
    AddFile("two.bmp", BmpBytes(40, 10, 1, 2, 3));
    AddFile("three.jpeg", JpegBytes(16, 48, 0xC0));
    const char* expected[] = {"30x20", "40x10", "16x48", "30x20", "40x10", "16x48", "30x20"};
    const int nextIndex[] = {2, 3, 1, 2, 3, 1, 2};
    for (int step = 0; step < 7; ++step) {
        Next();
        EXPECT_EQ(Shown(), expected[step]) << step;
        EXPECT_EQ(show.FSlideIndex, nextIndex[step]) << step;
        EXPECT_TRUE(image.Visible());
    }
    EXPECT_EQ(timer.history, std::vector<int>({0, 2000, 0, 2000, 0, 2000, 0, 2000, 0, 2000, 0, 2000, 0, 2000}));
    // Laid out in the size mode: the last, 30x20, is landscape, made 1024 wide.
    EXPECT_EQ(image.BoundsRect(), Rect(0, 43, 1024, 725));
    EXPECT_EQ(asked[1], AnsiUpperCase(folder.path("two.bmp")));
}

TEST_F(SlideShowTest, OnePictureIsLoadedAgainOnEveryTick) {
    AddFile("only.jpg", JpegBytes(30, 20, 0x40));
    Next();
    EXPECT_EQ(Shown(), "30x20");
    files::writeAllReplacing(folder.path("only.jpg"), JpegBytes(20, 30, 0x40));
    Next();
    EXPECT_EQ(Shown(), "20x30");
    EXPECT_EQ(show.FSlideIndex, 1);
    EXPECT_EQ(image.BoundsRect(), Rect(256, 0, 768, 768));
}

TEST_F(SlideShowTest, MissingFilesAndFoldersKeepThePictureOnScreen) {
    AddFile("first.jpg", JpegBytes(30, 20, 0x40));
    List("gone.jpg");
    std::filesystem::create_directory(folder.path("folder.jpg"));
    List("folder.jpg");
    AddFile("last.bmp", BmpBytes(40, 10, 1, 2, 3));
    Next();
    const TGraphic* first = image.Picture().Graphic();
    for (int index : {3, 4}) {
        Next();
        EXPECT_EQ(image.Picture().Graphic(), first) << "the same picture stays, not a copy";
        EXPECT_TRUE(image.Visible());
        EXPECT_EQ(show.FSlideIndex, index);
    }
    Next();
    EXPECT_EQ(Shown(), "40x10");
    EXPECT_EQ(show.FSlideIndex, 1);
    EXPECT_EQ(timer.history, std::vector<int>({0, 2000, 0, 2000, 0, 2000, 0, 2000}));
}

TEST_F(SlideShowTest, TheExtensionDecidesIgnoringCase) {
    // Every file holds a loadable picture of its own size: a file read that should
    // not be shows up as a change of size.
    struct Case {
        const char* name;
        bool jpegData;
        int width;
        const char* shown;
    };
    const Case cases[] = {
        {"a.jpg", true, 11, "11x9"},     {"b.JPG", true, 12, "12x9"},  {"c.Jpeg", true, 13, "13x9"},
        {"d.jpe", true, 14, "13x9"},     {"e.bmp", false, 15, "15x9"}, {"f.Bmp", false, 16, "16x9"},
        {"g.tif", false, 17, "16x9"},    {"noext", true, 18, "16x9"},  {"h.JPEG", true, 19, "19x9"},
        {"i.jpg.txt", true, 20, "19x9"},
    };
    for (const Case& c : cases)
        AddFile(c.name, c.jpegData ? JpegBytes(c.width, 9, 0x80) : BmpBytes(c.width, 9, 9, 8, 7));
    for (const Case& c : cases) {
        Next();
        EXPECT_EQ(Shown(), c.shown) << c.name;
        EXPECT_TRUE(image.Visible()) << c.name;
    }
}

TEST_F(SlideShowTest, AnUnlistedExtensionFirstShowsAnEmptyPicture) {
    AddFile("first.tif", JpegBytes(30, 20, 0x40));
    Next();
    ASSERT_NE(image.Picture().Graphic(), nullptr);
    EXPECT_TRUE(image.Picture().Graphic()->Empty());
    EXPECT_TRUE(image.Visible());
    EXPECT_EQ(image.BoundsRect(), Rect(512, 384, 512, 384));
    PixelBuffer screen(1024, 768, 0x123456);
    image.Paint(screen, Rect(0, 0, 1024, 768));
    EXPECT_EQ(screen.Pixels(), PixelBuffer(1024, 768, 0x123456).Pixels());
}

TEST_F(SlideShowTest, ABitmapNamedJpgFailsAndStopsTheSlideshowWhereItIs) {
    AddFile("good.jpg", JpegBytes(30, 20, 0x40));
    AddFile("bitmap.JPG", BmpBytes(40, 10, 1, 2, 3));
    AddFile("after.jpg", JpegBytes(16, 48, 0xC0));
    Next();
    try {
        Next();
        ADD_FAILURE() << "no error";
    } catch (const EJPEG& error) {
        EXPECT_EQ(error.Message(), Format("JPEG エラー #%d", {IntToStr(JERR_NO_SOI)}));
    }
    EXPECT_FALSE(image.Visible());
    EXPECT_EQ(show.FSlideIndex, 2);
    EXPECT_EQ(timer.Interval(), 0);
    EXPECT_EQ(timer.history, std::vector<int>({0, 2000, 0}));
}

// Damage behind a valid header is the decoder's concern when the picture is drawn;
// loading it goes through and the slideshow goes on.
TEST_F(SlideShowTest, ACutOffJpegIsShownAndTheSlideshowGoesOn) {
    const std::string whole = JpegBytes(64, 48, 0x80);
    const size_t startOfScan = whole.find("\xFF\xDA");
    ASSERT_NE(startOfScan, std::string::npos);
    AddFile("cut.jpg", whole.substr(0, startOfScan + 16));
    Next();
    EXPECT_EQ(Shown(), "64x48");
    EXPECT_TRUE(image.Visible());
    EXPECT_EQ(timer.history, std::vector<int>({0, 2000}));
    PixelBuffer screen(1024, 768, 0);
    EXPECT_NO_THROW(image.Paint(screen, Rect(0, 0, 1024, 768)));
}

// A small file claiming 65,000 by 65,000 pixels: placed by its claimed size in every
// mode, and drawn without harm.
TEST_F(SlideShowTest, AHugeClaimedSizeIsPlacedAndDrawnWithoutHarm) {
    AddFile("huge.jpg", files::readAll(TOLVEX_FIXTURES "/images/huge-header.jpg"));
    // The size mode is fixed for a run; mode 2 goes first, while the control is not
    // yet aligned to the client area.
    const std::pair<int, TRect> cases[] = {
        {2, Rect(128, 0, 896, 768)}, {0, Rect(0, 0, 1024, 768)}, {1, Rect(0, 0, 1024, 768)}};
    for (const auto& [mode, expected] : cases) {
        show.FSizeMode = mode;
        Next();
        EXPECT_EQ(Shown(), "65000x65000");
        EXPECT_EQ(image.BoundsRect(), expected) << mode;
        PixelBuffer screen(1024, 768, 0);
        EXPECT_NO_THROW(image.Paint(screen, Rect(0, 0, 1024, 768)));
    }
}

TEST_F(SlideShowTest, AnInvalidBitmapFailsWithTheBitmapError) {
    AddFile("broken.bmp", "BM not really a bitmap");
    EXPECT_THROW(
        {
            try {
                Next();
            } catch (const EInvalidGraphic& error) {
                EXPECT_EQ(error.Message(), "ビットマップイメージが不正です");
                throw;
            }
        },
        EInvalidGraphic);
    EXPECT_FALSE(image.Visible());
    EXPECT_EQ(show.FSlideIndex, 1);
    EXPECT_EQ(timer.Interval(), 0);
}

TEST_F(SlideShowTest, AnIntervalOfZeroNeverRearmsTheTimer) {
    show.FInterval = 0;
    AddFile("one.jpg", JpegBytes(30, 20, 0x40));
    AddFile("two.jpg", JpegBytes(20, 30, 0x40));
    Next();
    EXPECT_EQ(Shown(), "30x20");
    EXPECT_EQ(timer.Interval(), 0);
    EXPECT_EQ(timer.history, std::vector<int>({0, 0}));
}

TEST_F(SlideShowTest, AnEmptyListDoesNothing) {
    for (int tick = 0; tick < 3; ++tick) Next();
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_TRUE(timer.history.empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(show.FSlideIndex, 1);
    EXPECT_EQ(Shown(), "none");
}

// The control keeps its own copy: later loads into the JPEG object leave the
// picture on screen alone until it is handed over again.
TEST_F(SlideShowTest, LaterLoadsDoNotDisturbThePictureOnScreen) {
    AddFile("one.bmp", BmpBytes(4, 2, 0x00, 0x00, 0xFF));
    AddFile("two.jpg", JpegBytes(30, 20, 0x40));
    show.FSizeMode = 0;
    Next();
    show.FJpeg.LoadFromFile(folder.path("two.jpg"));
    EXPECT_EQ(Shown(), "4x2");
    PixelBuffer screen(1024, 768, 0);
    image.Paint(screen, Rect(0, 0, 1024, 768));
    // Natural size, centred: (1024 - 4) div 2 = 510, (768 - 2) div 2 = 383.
    EXPECT_EQ(screen.Pixel(510, 383), 0xFF0000u);
    EXPECT_EQ(screen.Pixel(513, 384), 0xFF0000u);
    EXPECT_EQ(screen.Pixel(509, 383), 0u);
    EXPECT_EQ(screen.Pixel(514, 384), 0u);
    EXPECT_EQ(screen.Pixel(510, 385), 0u);
}

// The reader of JPEG files for the run, observed through every copy the slideshow
// and the control take: the decodes of its pictures, and at each read whether any
// copy of the picture read before is still held (which would keep the memory of
// two pictures while the next file is read).
class ObservedJpegReader : public TGraphic {
public:
    struct Observed {
        int decodes = 0;
        std::weak_ptr<const int> last;  // alive while a copy of the last picture is
        std::vector<bool> lastGone;     // at each read
    };
    explicit ObservedJpegReader(std::shared_ptr<Observed> observed) : observed_(std::move(observed)) {}
    int Width() const override { return jpeg_.Width(); }
    int Height() const override { return jpeg_.Height(); }
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override {
        ++observed_->decodes;
        jpeg_.Decode(sink, drawnWidth, drawnHeight);
    }
    std::unique_ptr<TGraphic> Clone() const override {
        auto copy = std::make_unique<ObservedJpegReader>(observed_);
        copy->jpeg_ = jpeg_;
        copy->picture_ = picture_;
        return copy;
    }
    void LoadFromFile(const std::string& path) override {
        observed_->lastGone.push_back(observed_->last.expired());
        jpeg_.LoadFromFile(path);
        picture_ = std::make_shared<const int>(0);
        observed_->last = picture_;
    }
    void Clear() override {
        jpeg_.Clear();
        picture_.reset();
    }

private:
    std::shared_ptr<Observed> observed_;
    TJPEGImage jpeg_;
    std::shared_ptr<const int> picture_;
};

TEST_F(SlideShowTest, ThePictureIsDecodedInTheTickAndAPaintOnlyBlendsIt) {
    AddFile("one.jpg", JpegBytes(30, 20, 0x40));
    const auto observed = std::make_shared<ObservedJpegReader::Observed>();
    show.FReaders[PictureKindOf("one.jpg")] = std::make_unique<ObservedJpegReader>(observed);
    Next();
    EXPECT_EQ(observed->decodes, 1) << "decoded before any paint";
    PixelBuffer screen(image.ParentClientWidth(), image.ParentClientHeight());
    for (int paint = 0; paint < 2; ++paint) image.Paint(screen, Rect(0, 0, screen.Width(), screen.Height()));
    EXPECT_EQ(observed->decodes, 1);
    EXPECT_EQ(screen.Pixel(512, 384) & 0xF0F0F0, 0x404040u);
}

// The reader, the JPEG object and the hidden control let go of the picture before
// the next file is read; a file that reads nothing still shows the last picture.
TEST_F(SlideShowTest, TheLastPictureIsLetGoBeforeTheNextFileIsRead) {
    AddFile("one.jpg", JpegBytes(30, 20, 0x40));
    AddFile("note.txt", "not a picture");
    AddFile("two.jpg", JpegBytes(20, 30, 0x40));
    const auto observed = std::make_shared<ObservedJpegReader::Observed>();
    show.FReaders[PictureKindOf("one.jpg")] = std::make_unique<ObservedJpegReader>(observed);
    const char* shown[] = {"30x20", "30x20", "20x30", "30x20"};
    for (const char* expected : shown) {
        Next();
        EXPECT_EQ(Shown(), expected);
    }
    EXPECT_EQ(observed->lastGone, std::vector<bool>({true, true, true}));
}

// A photo stored landscape and tagged to be turned a quarter clockwise: shown as a
// portrait with the setting on, as stored with it off (its left half red).
TEST_F(SlideShowTest, TheSettingDecidesWhetherPhotosAreTurnedAsRecorded) {
    PixelBuffer stored(40, 30, 0xFF0000);
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x) stored.Row(y)[x] = 0x0000FF;
    AddFile("tagged.jpg", photo_metadata::EncodeJpeg(stored, {{JPEG_APP0 + 1, photo_metadata::ExifSegment(6)}}));
    const struct {
        bool autoRotate;
        const char* shown;
        TRect bounds;
        TPoint red, blue;  // a point of each half on the screen
    } cases[] = {
        {true, "30x40", Rect(224, 0, 800, 768), {400, 100}, {400, 700}},
        {false, "40x30", Rect(0, 0, 1024, 768), {100, 400}, {900, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoRotate);
        show.FAutoRotate = c.autoRotate;
        Next();
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(image.BoundsRect(), c.bounds);
        PixelBuffer screen(1024, 768, 0);
        image.Paint(screen, Rect(0, 0, 1024, 768));
        EXPECT_GT(screen.Pixel(c.red.X, c.red.Y) >> 16 & 0xFF, 200u);
        EXPECT_GT(screen.Pixel(c.blue.X, c.blue.Y) & 0xFF, 200u);
    }
}

// The paths asked about, one per tick, in upper case: which entry each tick took.
std::vector<std::string> upperPaths(const TStringList& list, const std::vector<int>& entries) {
    std::vector<std::string> paths;
    for (const int entry : entries) paths.push_back(AnsiUpperCase(list[entry]));
    return paths;
}

TEST_F(SlideShowTest, ShuffledTakesEveryPictureOnceARoundAndAMissingFileUsesUpItsTurn) {
    AddFile("a.jpg", JpegBytes(30, 20, 0x40));
    AddFile("b.bmp", BmpBytes(40, 10, 1, 2, 3));
    List("gone.jpg");
    AddFile("c.jpeg", JpegBytes(16, 48, 0xC0));
    StartOrder(show, store::omShuffled, nullptr, 5);
    // The same rounds, stepped on their own.
    store::ShuffledRounds twin(4, -1, {}, 5);
    std::vector<int> entries;
    std::string shownBefore = "none";
    for (int tick = 0; tick < 12; ++tick) {
        const int entry = twin.EntryAhead(0);
        twin.Advance(1);
        entries.push_back(entry);
        Next();
        if (entry == 2)
            EXPECT_EQ(Shown(), shownBefore) << "the missing file keeps the picture on screen";
        else
            EXPECT_NE(Shown(), "none");
        shownBefore = Shown();
    }
    EXPECT_EQ(asked, upperPaths(*show.FPictureList, entries));
    for (size_t round = 0; round < 12; round += 4) {
        std::vector<int> taken(entries.begin() + static_cast<long>(round),
                               entries.begin() + static_cast<long>(round) + 4);
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3})) << "round at " << round;
    }
    EXPECT_EQ(show.FSlideIndex, 1);
    EXPECT_EQ(timer.history.size(), 24u);
}

TEST_F(SlideShowTest, AShuffledPictureThatFailsStopsTheSlideshowAtItsTurn) {
    AddFile("a.jpg", JpegBytes(30, 20, 0x40));
    AddFile("bitmap.JPG", BmpBytes(40, 10, 1, 2, 3));
    AddFile("c.jpg", JpegBytes(16, 48, 0xC0));
    StartOrder(show, store::omShuffled, nullptr, 3);
    while (show.FRounds->EntryAhead(0) != 1) Next();
    const std::vector<int32_t> waiting = show.FRounds->Waiting();
    EXPECT_THROW(Next(), EJPEG);
    EXPECT_FALSE(image.Visible());
    EXPECT_EQ(timer.Interval(), 0);
    EXPECT_EQ(show.FRounds->EntryAhead(0), 1);
    EXPECT_EQ(show.FRounds->Waiting(), waiting);
}

// The place a run leaves is the one the next run starts from.
TEST_F(SlideShowTest, TheOrderStartsAtTheKeptPlaceAndTellsWhereItGotTo) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) AddFile(name, JpegBytes(30, 20, 0x40));
    StartOrder(show, store::omFromFirst, nullptr, 1);
    Next();
    EXPECT_FALSE(CurrentPlace(show, 2)) << "list order from the first keeps no place";

    StartOrder(show, store::omContinue, nullptr, 1);
    EXPECT_EQ(show.FSlideIndex, 1);
    for (int i = 0; i < 3; ++i) Next();
    const std::optional<store::GroupPlace> listPlace = CurrentPlace(show, 2);
    ASSERT_TRUE(listPlace);
    EXPECT_EQ(listPlace->slot, 2);
    EXPECT_EQ(listPlace->last, 2);
    EXPECT_FALSE(listPlace->hasRound);
    StartOrder(show, store::omContinue, &*listPlace, 1);
    EXPECT_EQ(show.FSlideIndex, 4);

    StartOrder(show, store::omShuffled, nullptr, 8);
    Next();
    Next();
    const std::optional<store::GroupPlace> shuffledPlace = CurrentPlace(show, 2);
    ASSERT_TRUE(shuffledPlace);
    EXPECT_TRUE(shuffledPlace->hasRound);
    EXPECT_EQ(shuffledPlace->waiting, show.FRounds->Waiting());
    EXPECT_EQ(shuffledPlace->waiting.size(), 2u);
    EXPECT_EQ(shuffledPlace->last, show.FRounds->LastShown());
    StartOrder(show, store::omShuffled, &*shuffledPlace, 99);
    EXPECT_EQ(show.FRounds->Waiting(), shuffledPlace->waiting);

    // Made later, a place is the one of the moment it was asked for, in either order.
    for (const store::OrderMode order : {store::omContinue, store::omShuffled}) {
        SCOPED_TRACE(order);
        StartOrder(show, order, nullptr, 5);
        Next();
        const std::optional<store::GroupPlace> now = CurrentPlace(show, 2);
        const std::function<store::GroupPlace()> later = PlaceLater(show, 2);
        Next();
        ASSERT_TRUE(later);
        EXPECT_EQ(later(), *now);
    }
    StartOrder(show, store::omFromFirst, nullptr, 5);
    EXPECT_FALSE(PlaceLater(show, 2));
}

// A window over two monitors: the 1024 by 768 primary, then a 768 by 1024 portrait
// monitor right of it, each with its own control; shapes not matched unless a test
// switches it on.
class MonitorsTest : public SlideShowTest {
protected:
    MonitorsTest() {
        for (TImage* monitor : {&image, &portrait}) {
            monitor->SetCenter(true);
        }
        image.SetParentOrigin(0, 0);
        image.SetParentClientSize(1024, 768);
        portrait.SetParentOrigin(1024, 0);
        portrait.SetParentClientSize(768, 1024);
        show.FMonitors = 2;
        show.FMatchShape = false;
    }
    void NextOnBoth() {
        ShowNextPictures(show, {&image, &portrait}, timer, [this](const std::string& path) { return Exists(path); });
    }
    static std::string ShownOn(const TImage& control) {
        const TGraphic* graphic = control.Picture().Graphic();
        if (!graphic) return "none";
        return std::to_string(graphic->Width()) + "x" + std::to_string(graphic->Height());
    }
    // What the primary and the portrait monitor show.
    std::string Both() const { return ShownOn(image) + " " + ShownOn(portrait); }

    TImage portrait;
};

TEST_F(MonitorsTest, EachTickDealsTheNextPathsPrimaryFirstAndMissingFilesKeepTheirMonitorsPicture) {
    AddFile("a.jpg", JpegBytes(30, 20, 0x40));
    AddFile("b.bmp", BmpBytes(40, 10, 1, 2, 3));
    List("gone.jpg");
    AddFile("c.jpeg", JpegBytes(16, 48, 0xC0));
    AddFile("note.txt", "not a picture");
    const struct {
        const char* shown;
        int next;
    } ticks[] = {
        {"30x20 40x10", 3},  // a, b
        {"30x20 16x48", 5},  // gone keeps a on the primary, c
        {"30x20 30x20", 2},  // note.txt keeps a, then a again after the wrap
        {"40x10 30x20", 4},  // b, gone keeps the portrait monitor's a
        {"16x48 30x20", 1},  // c, note.txt keeps a
    };
    for (const auto& tick : ticks) {
        NextOnBoth();
        EXPECT_EQ(Both(), tick.shown);
        EXPECT_EQ(show.FSlideIndex, tick.next) << tick.shown;
        EXPECT_TRUE(image.Visible() && portrait.Visible()) << tick.shown;
    }
    EXPECT_EQ(timer.history, std::vector<int>({0, 2000, 0, 2000, 0, 2000, 0, 2000, 0, 2000}));
    // The primary asks first in every tick.
    EXPECT_EQ(asked[0], AnsiUpperCase(folder.path("a.jpg")));
    EXPECT_EQ(asked[1], AnsiUpperCase(folder.path("b.bmp")));
    EXPECT_EQ(asked[2], AnsiUpperCase(folder.path("gone.jpg")));
    // Each laid out in its own monitor: c (16x48) is as high as the portrait monitor.
    EXPECT_EQ(image.BoundsRect(), Rect(384, 0, 640, 768));
    NextOnBoth();
    EXPECT_EQ(portrait.BoundsRect(), Rect(0, 416, 768, 608)) << "b, 40x10, as wide as the portrait monitor";
    EXPECT_EQ(portrait.ParentLeft(), 1024);
}

// Each tick deals wide, tall in list order; the second tick's pair is the other way
// round and swaps only with the setting on. A photo tagged to be turned counts by
// its shown shape.
TEST_F(MonitorsTest, MatchingShapesSwapsAPairDealtTheOtherWayRound) {
    PixelBuffer stored(40, 30, 0x808080);
    AddFile("wide.jpg", JpegBytes(40, 20, 0x40));
    AddFile("tall.bmp", BmpBytes(20, 40, 1, 2, 3));
    AddFile("turned.jpg", photo_metadata::EncodeJpeg(stored, {{JPEG_APP0 + 1, photo_metadata::ExifSegment(6)}}));
    AddFile("wide2.jpg", JpegBytes(48, 16, 0x40));
    AddFile("square.jpg", JpegBytes(24, 24, 0x40));
    AddFile("tall2.jpg", JpegBytes(10, 50, 0x40));
    const struct {
        bool matchShape;
        bool autoRotate;
        std::vector<std::string> ticks;
    } cases[] = {
        {true, true, {"40x20 20x40", "48x16 30x40", "24x24 10x50", "40x20 20x40"}},
        {false, true, {"40x20 20x40", "30x40 48x16", "24x24 10x50", "40x20 20x40"}},
        {true, false, {"40x20 20x40", "40x30 48x16", "24x24 10x50", "40x20 20x40"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "match " << c.matchShape << ", turned " << c.autoRotate);
        show.FMatchShape = c.matchShape;
        show.FAutoRotate = c.autoRotate;
        show.FSlideIndex = 1;
        asked.clear();
        for (const std::string& shown : c.ticks) {
            NextOnBoth();
            EXPECT_EQ(Both(), shown);
        }
        // Nothing read ahead: two paths a tick, in list order.
        EXPECT_EQ(asked.size(), 8u);
        EXPECT_EQ(asked[3], AnsiUpperCase(folder.path("wide2.jpg")));
    }
}

TEST_F(MonitorsTest, SamePictureOnEveryMonitorOrOnThePrimaryOnly) {
    AddFile("a.jpg", JpegBytes(40, 20, 0x40));
    List("gone.jpg");
    AddFile("b.bmp", BmpBytes(20, 40, 1, 2, 3));
    show.FMonitors = 1;
    NextOnBoth();
    EXPECT_EQ(Both(), "40x20 40x20");
    EXPECT_EQ(image.BoundsRect(), Rect(0, 128, 1024, 640));
    EXPECT_EQ(portrait.BoundsRect(), Rect(0, 320, 768, 704));
    EXPECT_EQ(show.FSlideIndex, 2);
    NextOnBoth();
    EXPECT_EQ(Both(), "40x20 40x20");
    NextOnBoth();
    EXPECT_EQ(Both(), "20x40 20x40");
    EXPECT_EQ(show.FSlideIndex, 1);

    TImage primaryOnly, other;
    for (int tick = 0; tick < 3; ++tick) {
        show.FMonitors = 0;
        ShowNextPictures(show, {&primaryOnly, &other}, timer, [this](const std::string& path) { return Exists(path); });
    }
    EXPECT_EQ(ShownOn(primaryOnly), "20x40") << "a, gone, b: one path a tick";
    EXPECT_EQ(ShownOn(other), "none");
    EXPECT_EQ(show.FSlideIndex, 1);
}

// One picture on both monitors, each laid out differently, with and without the
// shapes matched: decoded once in the tick for both, and a paint of either only
// blends what was drawn for it.
TEST_F(MonitorsTest, SamePictureOnEveryMonitorIsDecodedOnceATick) {
    AddFile("one.jpg", JpegBytes(40, 20, 0x40));
    AddFile("two.jpg", JpegBytes(20, 40, 0xC0));
    const auto observed = std::make_shared<ObservedJpegReader::Observed>();
    show.FReaders[PictureKindOf("one.jpg")] = std::make_unique<ObservedJpegReader>(observed);
    show.FMonitors = 1;
    const struct {
        bool matchShape;
        int sizeMode;
        uint32_t grey;
    } ticks[] = {{false, 2, 0x404040}, {true, 2, 0xC0C0C0}, {false, 1, 0x404040}, {true, 0, 0xC0C0C0}};
    int decodes = 0;
    for (const auto& tick : ticks) {
        SCOPED_TRACE(testing::Message() << "size mode " << tick.sizeMode);
        show.FMatchShape = tick.matchShape;
        show.FSizeMode = tick.sizeMode;
        NextOnBoth();
        EXPECT_EQ(observed->decodes, ++decodes) << "one decode for both monitors";
        for (TImage* monitor : {&image, &portrait}) {
            PixelBuffer screen(monitor->ParentLeft() + monitor->ParentClientWidth(), monitor->ParentClientHeight());
            monitor->Paint(screen, Rect(0, 0, screen.Width(), screen.Height()));
            const TRect shown = monitor->PictureRect();
            const int x = monitor->ParentLeft() + (shown.Left + shown.Right) / 2;
            EXPECT_EQ(screen.Pixel(x, (shown.Top + shown.Bottom) / 2) & 0xF0F0F0, tick.grey & 0xF0F0F0);
        }
        EXPECT_EQ(observed->decodes, decodes) << "painted as drawn in the tick";
    }
}

TEST_F(MonitorsTest, AnErrorOnOneMonitorStopsTheSlideshowWhereTheTickBegan) {
    AddFile("a.jpg", JpegBytes(30, 20, 0x40));
    AddFile("b.jpg", JpegBytes(20, 30, 0x40));
    AddFile("c.jpg", JpegBytes(40, 30, 0x40));
    AddFile("bitmap.JPG", BmpBytes(40, 10, 1, 2, 3));
    NextOnBoth();
    EXPECT_THROW(NextOnBoth(), EJPEG);
    EXPECT_EQ(ShownOn(image), "30x20") << "the primary keeps its picture";
    EXPECT_TRUE(image.Visible());
    EXPECT_FALSE(portrait.Visible());
    EXPECT_EQ(show.FSlideIndex, 3);
    EXPECT_EQ(timer.history, std::vector<int>({0, 2000, 0}));
}

// Several monitors take their pictures one after another from the same shuffled
// order, across the end of a round too.
TEST_F(MonitorsTest, ShuffledTicksDealConsecutivePicturesOfTheRounds) {
    AddFile("a.jpg", JpegBytes(30, 20, 0x40));
    AddFile("b.jpg", JpegBytes(20, 30, 0x40));
    AddFile("c.jpg", JpegBytes(40, 30, 0x40));
    StartOrder(show, store::omShuffled, nullptr, 21);
    store::ShuffledRounds twin(3, -1, {}, 21);
    std::vector<int> entries;
    for (int tick = 0; tick < 6; ++tick) {
        NextOnBoth();
        for (int m = 0; m < 2; ++m) {
            entries.push_back(twin.EntryAhead(0));
            twin.Advance(1);
        }
    }
    EXPECT_EQ(asked, upperPaths(*show.FPictureList, entries));
    EXPECT_EQ(show.FRounds->LastShown(), entries.back());
}

}  // namespace
