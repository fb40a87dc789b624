// Reading ahead: the next tick's pictures prepared on a thread of their own, and
// a reading told to stop.
#include "show/ReadAhead.h"
#include "base/Events.h"
#include "base/Files.h"
#include "base/SysUtils.h"
#include "picture/PictureKinds.h"
#include "picture/Surface.h"
#include "store/PositionFile.h"
#include "tests/unit/PictureFormats.h"
#include "tests/unit/PictureSupport.h"
#include "tests/unit/ReadAheadFixture.h"
#include "tests/unit/SlideShowFolder.h"
#include "tests/unit/StuckCall.h"
#include "tests/unit/TempFolder.h"
#include "tests/unit/TestGraphic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace {

using namespace picture_formats;
using picture_support::EncodeJpeg;

Rgba Solid(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    Rgba picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.At(x, y);
            p[0] = red;
            p[1] = green;
            p[2] = blue;
            p[3] = 255;
        }
    return picture;
}

std::string SolidPng(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    return EncodePng(Solid(width, height, red, green, blue), {PNG_COLOR_TYPE_RGB, 8});
}

// What a paint of the control shows in the middle of the client area when the
// paint may decode nothing: a reading stopped before it starts draws no pixel.
uint32_t MiddleWithoutDecoding(const TImage& image) {
    PixelBuffer screen(image.ParentClientWidth(), image.ParentClientHeight(), 0x123456);
    const std::atomic<bool> stop{true};
    ReadingCancel cancel(stop);
    image.Paint(screen, Rect(0, 0, screen.Width(), screen.Height()));
    return screen.Pixel(screen.Width() / 2, screen.Height() / 2) & 0xFFFFFF;
}

// Shows a prepared tick as the window's thread does, where a reading would be
// stopped before its first row: only pictures drawn ahead show.
void ShowWithoutDecoding(SlideShow& show, PreparedTick tick, const std::vector<TImage*>& images) {
    const std::atomic<bool> stop{true};
    ReadingCancel cancel(stop);
    ShowPreparedTick(show, std::move(tick), images);
}

class ReadAheadTest : public ReadAheadFixture {
protected:
    // A reader told to stop ends on its own, soon once nothing holds it.
    void TearDown() override { EXPECT_TRUE(ReadAhead::WaitForThreads(std::chrono::seconds(30))); }
};

TEST_F(ReadAheadTest, EachTickIsPreparedOnTheReadingThreadAndShownWithoutDecoding) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    List("missing.png");
    AddFile("blue.png", SolidPng(30, 40, 0, 0, 255));
    AddFile("note.txt", "not a picture");
    AddFile("broken.png", "not a PNG stream");
    struct Tick {
        bool picture;       // the tick brings a picture
        uint32_t middle;    // what the screen shows afterwards, 0x123456: the background
        int width, height;  // of the control's picture
        int slideIndex;
    };
    const Tick ticks[] = {
        {true, 0xFF0000, 40, 30, 2},   // read and drawn ahead
        {false, 0xFF0000, 40, 30, 3},  // missing: the picture stays, the position is used up
        {true, 0x0000FF, 30, 40, 4},   // portrait
        {true, 0x0000FF, 30, 40, 5},   // an unlisted extension shows the last picture again
    };
    const std::unique_ptr<ReadAhead> reader = Reader();
    const std::vector<MonitorLayout> layout{{1024, 768, 0, 0}};
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(tick.slideIndex);
        reader->Start(layout);
        reader->Start(layout);  // one tick at a time: nothing more is read
        WaitReady();
        ASSERT_TRUE(reader->Ready());
        PreparedTick prepared = reader->Take();
        EXPECT_FALSE(reader->Pending());
        ASSERT_FALSE(prepared.error);
        ASSERT_EQ(prepared.pictures.size(), 1u);
        EXPECT_EQ(prepared.pictures[0] != nullptr, tick.picture);
        ShowWithoutDecoding(show, std::move(prepared), {&image});
        EXPECT_EQ(show.FSlideIndex, tick.slideIndex);
        EXPECT_EQ(image.Picture().Width(), tick.width);
        EXPECT_EQ(image.Picture().Height(), tick.height);
        EXPECT_TRUE(image.Visible());
        EXPECT_EQ(MiddleWithoutDecoding(image), tick.middle);
    }
    // The broken file fails at its turn: nothing changes on screen or in the order.
    reader->Start(layout);
    WaitReady();
    PreparedTick failed = reader->Take();
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(ErrorMessage(failed.error), "PNG イメージが不正です");
    EXPECT_THROW(ShowPreparedTick(show, std::move(failed), {&image}), Exception);
    EXPECT_EQ(show.FSlideIndex, 5);
    EXPECT_TRUE(image.Visible());
    EXPECT_EQ(MiddleWithoutDecoding(image), 0x0000FFu);
}

// A tick prepared and not yet taken is the next one shown, however often the window
// asks again meanwhile: nothing is read past it, and no picture is skipped.
TEST_F(ReadAheadTest, AStartWhileATickWaitsKeepsThatTickFirst) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    AddFile("green.png", SolidPng(30, 40, 0, 255, 0));
    AddFile("blue.png", SolidPng(20, 20, 0, 0, 255));
    const std::unique_ptr<ReadAhead> reader = Reader();
    const std::vector<MonitorLayout> layout{{1024, 768, 0, 0}};
    for (const int slideIndex : {2, 3, 1}) {
        SCOPED_TRACE(slideIndex);
        reader->Start(layout);
        WaitReady();
        for (int again = 0; again < 3; ++again) {
            reader->Start(layout);
            ASSERT_TRUE(reader->Ready()) << "the waiting tick is kept";
        }
        PreparedTick tick = reader->Take();
        EXPECT_FALSE(reader->Pending()) << "nothing was read past the waiting tick";
        ASSERT_FALSE(tick.error);
        EXPECT_EQ(tick.slideIndex, slideIndex);
        ShowWithoutDecoding(show, std::move(tick), {&image});
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(readies, 3);
}

#ifndef _WIN32
// A file whose bytes come slowly (a named pipe fed a few bytes at a time), as from a
// slow network path: its reading takes as long as the feeding lasts unless it stops.
class SlowFile {
public:
    explicit SlowFile(std::string path) : path_(std::move(path)) {
        EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0);
        feeder_ = std::thread([this] { feed(); });
    }
    ~SlowFile() { feeder_.join(); }
    SlowFile(const SlowFile&) = delete;
    SlowFile& operator=(const SlowFile&) = delete;

    // How long the feeding lasts when nobody stops reading.
    static constexpr std::chrono::seconds kFeeding{15};

    // Waits (generously) until a reader has the file open and bytes have come.
    bool WaitRead() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return fed_; });
    }
    // Waits until the feeding ended; whether the reader closed the file before it.
    bool ClosedByReader() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ended_; });
        return closedByReader_;
    }

private:
    void feed() {
        // A write after the reader has gone fails instead of ending the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const auto start = std::chrono::steady_clock::now();
        int pipe = -1;
        // Opening for writing without a reader fails at once: retried until one comes.
        while ((pipe = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool closedByReader = false;
        if (pipe >= 0) {
            const auto fedFrom = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - fedFrom < kFeeding) {
                if (::write(pipe, "0123456789abcdef", 16) < 0) {
                    closedByReader = errno == EPIPE;
                    break;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    fed_ = true;
                }
                changed_.notify_all();
                // Waits for the next piece's turn, or for the reader to close the file.
                pollfd watch{pipe, 0, 0};
                if (::poll(&watch, 1, 20) > 0 && (watch.revents & POLLERR)) {
                    closedByReader = true;
                    break;
                }
            }
            ::close(pipe);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        closedByReader_ = closedByReader;
        changed_.notify_all();
    }

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool fed_ = false;
    bool ended_ = false;
    bool closedByReader_ = false;
    std::thread feeder_;
};

// Ending a run while a picture is read that would take seconds more: the reading
// stops between two pieces, and the read-ahead goes at once.
TEST_F(ReadAheadTest, DestroyingItDuringALongReadStopsTheReadingAtOnce) {
    List("slow.png");
    SlowFile slow(folder.path("slow.png"));
    std::unique_ptr<ReadAhead> reader = Reader();
    reader->Start({{1024, 768, 0, 0}});
    ASSERT_TRUE(slow.WaitRead());
    const auto start = std::chrono::steady_clock::now();
    reader.reset();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), std::chrono::milliseconds(SlowFile::kFeeding).count() / 5) << "milliseconds";
    EXPECT_TRUE(slow.ClosedByReader()) << "the reading went on until the bytes ended";
}
#endif

TEST_F(ReadAheadTest, DestroyingItDuringAReadThatHangsReturnsAtOnceAndNothingIsCalledAfterwards) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    StuckCall stuck;
    auto reader = std::make_unique<ReadAhead>(
        show,
        [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++readies;
        },
        [&stuck](const std::string&) { return stuck(); });
    reader->Start({{1024, 768, 0, 0}});
    ASSERT_TRUE(stuck.WaitEntered());
    std::future<void> destroyed = std::async(std::launch::async, [&reader] { reader.reset(); });
    const bool returned = destroyed.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the destructor waited for the stuck read";
    EXPECT_TRUE(ReadAhead::ThreadsRunning());
    // Once the call comes back, the thread finds everything it uses in place, reads
    // nothing more and tells no one: the window it would tell is gone.
    stuck.Release();
    destroyed.wait();
    ASSERT_TRUE(ReadAhead::WaitForThreads(std::chrono::seconds(30)));
    EXPECT_FALSE(ReadAhead::ThreadsRunning());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(readies, 0);
}

// Whatever a tick's work raises is raised again at its turn as it was raised, so
// that the report of it is the one of its kind.
TEST_F(ReadAheadTest, AFailedTickRaisesItsErrorAtItsTurnAsItWasRaised) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    const struct {
        const char* name;
        std::function<void()> raise;
        std::string message;  // the report's text
    } cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, "メモリが不足しています"},
        {"the class library's error", [] { throw EFOpenError("ファイル X は開けません"); }, "ファイル X は開けません"},
        {"a standard error", [] { throw std::runtime_error("broken"); }, "broken"},
        {"no error class at all", [] { throw 42; }, "不明な例外が発生しました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ReadAhead> reader = std::make_unique<ReadAhead>(
            show,
            [this] {
                std::lock_guard<std::mutex> lock(mutex);
                ++readies;
                woken.notify_all();
            },
            [&c](const std::string&) -> bool {
                c.raise();
                return true;
            });
        reader->Start({{1024, 768, 0, 0}});
        WaitReady();
        PreparedTick tick = reader->Take();
        ASSERT_TRUE(tick.error);
        EXPECT_EQ(ErrorMessage(tick.error), c.message);
        std::exception_ptr shown;
        try {
            ShowPreparedTick(show, std::move(tick), {&image});
        } catch (...) {
            shown = std::current_exception();
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(ErrorMessage(shown), c.message);
        EXPECT_EQ(show.FSlideIndex, 1);
    }
}

// The thread's word that a tick is ready fails (no memory for the message): the
// thread goes on, and the tick waits to be taken at the window's next tick.
TEST_F(ReadAheadTest, AFailingWordOfATickReadyLeavesTheTickReadyAndTheThreadReading) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    AddFile("blue.png", SolidPng(30, 40, 0, 0, 255));
    std::atomic<int> calls{0};
    const std::unique_ptr<ReadAhead> reader = std::make_unique<ReadAhead>(
        show,
        [&calls] {
            if (++calls == 1) throw std::bad_alloc();
        },
        [this](const std::string& path) { return Exists(path); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const int expectedCalls : {1, 2}) {
        SCOPED_TRACE(expectedCalls);
        reader->Start({{1024, 768, 0, 0}});
        while (!reader->Ready() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(reader->Ready());
        PreparedTick tick = reader->Take();
        EXPECT_FALSE(tick.error);
        ShowWithoutDecoding(show, std::move(tick), {&image});
        EXPECT_EQ(calls.load(), expectedCalls);
    }
    EXPECT_EQ(MiddleWithoutDecoding(image), 0x0000FFu);
}

// A picture that records the thread it was let go of on.
class WatchedGraphic : public TestGraphic {
public:
    explicit WatchedGraphic(std::promise<std::thread::id>& freed) : TestGraphic(8, 8), freed_(freed) {}
    ~WatchedGraphic() override { freed_.set_value(std::this_thread::get_id()); }

private:
    std::promise<std::thread::id>& freed_;
};

TEST_F(ReadAheadTest, ThePicturesATickReplacesAreLetGoOfOnTheReadingThread) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    std::promise<std::thread::id> freed;
    std::future<std::thread::id> freedOn = freed.get_future();
    image.Picture().Take(std::make_unique<WatchedGraphic>(freed));
    const std::unique_ptr<ReadAhead> reader = Reader();
    reader->Start({{1024, 768, 0, 0}});
    WaitReady();
    std::vector<std::unique_ptr<TGraphic>> replaced = ShowPreparedTick(show, reader->Take(), {&image});
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_NE(dynamic_cast<WatchedGraphic*>(replaced[0].get()), nullptr);
    EXPECT_EQ(image.Picture().Width(), 40);
    reader->Retire(std::move(replaced));
    ASSERT_EQ(freedOn.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(freedOn.get(), std::this_thread::get_id());
}

// A list a new listing replaced can hold 100,000 paths: it too is let go of on the
// reading thread.
TEST_F(ReadAheadTest, AListNoLongerShownIsLetGoOfOnTheReadingThread) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    std::promise<std::thread::id> freed;
    std::future<std::thread::id> freedOn = freed.get_future();
    std::shared_ptr<const TStringList> list(new TStringList(*show.FPictureList), [&freed](const TStringList* old) {
        delete old;
        freed.set_value(std::this_thread::get_id());
    });
    const std::unique_ptr<ReadAhead> reader = Reader();
    reader->Retire(std::move(list));
    ASSERT_EQ(freedOn.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(freedOn.get(), std::this_thread::get_id());
}

TEST_F(ReadAheadTest, EveryMonitorGetsItsPictureDrawnForItsOwnArea) {
    AddFile("wide.png", SolidPng(40, 30, 255, 0, 0));
    AddFile("tall.png", SolidPng(30, 40, 0, 255, 0));
    show.FMonitors = 2;
    TImage second;
    second.SetCenter(true);
    second.SetParentClientSize(600, 800);
    second.SetParentOrigin(1024, 0);
    const std::unique_ptr<ReadAhead> reader = Reader();
    reader->Start({{1024, 768, 0, 0}, {600, 800, 1024, 0}});
    WaitReady();
    ShowWithoutDecoding(show, reader->Take(), {&image, &second});
    EXPECT_EQ(show.FSlideIndex, 1);  // two pictures dealt: round again
    EXPECT_EQ(image.BoundsRect(), Rect(0, 0, 1024, 768));
    EXPECT_EQ(second.BoundsRect(), Rect(0, 0, 600, 800));
    PixelBuffer screen(1624, 800, 0x123456);
    const std::atomic<bool> stop{true};
    ReadingCancel cancel(stop);
    image.Paint(screen, Rect(0, 0, 1624, 800));
    second.Paint(screen, Rect(0, 0, 1624, 800));
    EXPECT_EQ(screen.Pixel(512, 384) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(screen.Pixel(1324, 400) & 0xFFFFFF, 0x00FF00u);
}

// Where the window draws through a renderer, each picture of a tick comes with its
// pixels for it, made and handed to the upload on the reading thread; a monitor
// keeping its picture gets none, and without an upload nothing is made.
TEST_F(ReadAheadTest, EachPictureIsMadeForTheRendererAndUploadedOnTheReadingThread) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    List("missing.png");
    AddFile("blue.png", SolidPng(30, 40, 0, 0, 255));
    const struct {
        bool upload;
        bool picture;
        uint32_t middle;
    } ticks[] = {{true, true, 0xFFFF0000u}, {true, false, 0}, {true, true, 0xFF0000FFu}, {false, true, 0}};
    const std::unique_ptr<ReadAhead> reader = Reader();
    const std::thread::id window = std::this_thread::get_id();
    std::mutex uploadsMutex;
    std::vector<const RenderedPicture*> uploads;
    bool uploadedOnTheWindowsThread = false;
    const std::vector<MonitorLayout> layout{{200, 100, 0, 0}};
    for (const auto& tick : ticks) {
        SCOPED_TRACE(tick.middle);
        if (!tick.upload)
            reader->SetUpload(nullptr);
        else
            reader->SetUpload([&](const RenderedPicture& rendered) {
                std::lock_guard<std::mutex> lock(uploadsMutex);
                uploads.push_back(&rendered);
                uploadedOnTheWindowsThread = uploadedOnTheWindowsThread || std::this_thread::get_id() == window;
            });
        {
            std::lock_guard<std::mutex> lock(uploadsMutex);
            uploads.clear();
        }
        reader->Start(layout);
        WaitReady();
        PreparedTick prepared = reader->Take();
        ASSERT_FALSE(prepared.error);
        std::lock_guard<std::mutex> lock(uploadsMutex);
        EXPECT_FALSE(uploadedOnTheWindowsThread);
        if (!tick.upload) {
            EXPECT_TRUE(prepared.rendered.empty());
            EXPECT_TRUE(uploads.empty());
            continue;
        }
        ASSERT_EQ(prepared.rendered.size(), 1u);
        if (!tick.picture) {
            EXPECT_FALSE(prepared.rendered[0]);
            EXPECT_TRUE(uploads.empty());
            continue;
        }
        ASSERT_TRUE(prepared.rendered[0] && prepared.rendered[0]->picture);
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0], prepared.rendered[0].get()) << "the pixels uploaded are those handed over";
        const render::Picture& picture = *prepared.rendered[0]->picture;
        const TRect& drawn = prepared.rendered[0]->drawn;
        EXPECT_EQ(picture.Width(), drawn.Width());
        EXPECT_EQ(picture.Height(), drawn.Height());
        EXPECT_EQ(picture.Row(picture.Height() / 2)[picture.Width() / 2], tick.middle);
        EXPECT_EQ(prepared.pictures[0]->Prepared(), nullptr) << "held once, where the renderer has it";
        EXPECT_EQ(prepared.rendered[0]->drawn, Intersection(prepared.rendered[0]->destination, Rect(0, 0, 200, 100)))
            << "all that is seen drawn";
    }
}

// With pan and zoom the reading thread plans each picture's path, zooming in and out
// in turn, and prepares it at the largest zoom of its path, never above its own size.
TEST_F(ReadAheadTest, WithMotionEachPictureIsPreparedForItsPathAtItsLargestZoom) {
    AddFile("big.png", SolidPng(2000, 1500, 255, 0, 0));
    AddFile("small.png", SolidPng(40, 30, 0, 0, 255));
    AddFile("wide.png", SolidPng(1200, 900, 0, 255, 0));
    show.FSizeMode = 2;
    show.FMotion = store::moStrong;
    show.FMotionSeed = 5;
    struct Tick {
        bool zoomsIn;
        TRect prepared;  // the destination it is drawn at
    };
    const Tick ticks[] = {
        {true, Rect(0, 0, 1331, 998)},   // 1.3 times the placed 1024 x 768
        {false, Rect(0, 0, 1024, 768)},  // smaller than placed: drawn at the placed size
        {true, Rect(0, 0, 1200, 900)},   // up to its own size
        {false, Rect(0, 0, 1331, 998)},
    };
    const std::unique_ptr<ReadAhead> reader = Reader();
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(testing::Message() << tick.prepared);
        reader->Start({{1024, 768, 0, 0}});
        WaitReady();
        PreparedTick prepared = reader->Take();
        ASSERT_FALSE(prepared.error);
        ASSERT_EQ(prepared.paths.size(), 1u);
        const MotionPath& path = prepared.paths[0];
        EXPECT_EQ((tick.zoomsIn ? path.start : path.end), PicturePart{});
        EXPECT_NEAR(1 / (tick.zoomsIn ? path.end : path.start).Width(), 1.3, 1e-9);
        ASSERT_TRUE(prepared.pictures[0]);
        const Surface* surface = prepared.pictures[0]->Prepared();
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->Destination(), tick.prepared);
        ShowWithoutDecoding(show, std::move(prepared), {&image});
    }
}

// One picture on two monitors with pan and zoom: prepared together, each monitor's
// copy is drawn in full for its own path and area.
TEST_F(ReadAheadTest, WithMotionOnePictureOnEveryMonitorIsDrawnForEachMonitorsPath) {
    AddFile("big.png", SolidPng(2000, 1500, 255, 0, 0));
    AddFile("other.png", SolidPng(1500, 2000, 0, 0, 255));
    show.FSizeMode = 2;
    show.FMonitors = 1;
    show.FMotion = store::moStrong;
    show.FMotionSeed = 5;
    TImage second;
    second.SetCenter(true);
    second.SetParentClientSize(600, 800);
    second.SetParentOrigin(1024, 0);
    const std::unique_ptr<ReadAhead> reader = Reader();
    for (const uint32_t colour : {0xFF0000u, 0x0000FFu}) {
        SCOPED_TRACE(colour);
        reader->Start({{1024, 768, 0, 0}, {600, 800, 1024, 0}});
        WaitReady();
        PreparedTick prepared = reader->Take();
        ASSERT_FALSE(prepared.error);
        ASSERT_EQ(prepared.pictures.size(), 2u);
        ASSERT_TRUE(prepared.pictures[0] && prepared.pictures[1]);
        const Surface* first = prepared.pictures[0]->Prepared();
        const Surface* other = prepared.pictures[1]->Prepared();
        ASSERT_TRUE(first && other);
        EXPECT_TRUE(first->Finished(first->Destination(), first->Area()));
        EXPECT_TRUE(other->Finished(other->Destination(), other->Area()));
        EXPECT_EQ(first->Drawn(), first->Area());
        EXPECT_EQ(other->Drawn(), other->Area());
        // Each at the largest zoom of its own path over its own monitor's placing.
        EXPECT_FALSE(first->Destination() == other->Destination());
        for (const Surface* surface : {first, other}) {
            const TRect area = surface->Area();
            EXPECT_EQ(surface->Row(area.Height() / 2)[area.Width() / 2] & 0xFFFFFF, colour);
        }
        ShowWithoutDecoding(show, std::move(prepared), {&image, &second});
    }
}

// Every kind of picture stops reading when its thread is told to, and a drawing
// stopped so is drawn again in full the next time.
TEST(ReadingCancel, EveryKindStopsAndIsDrawnAgainLater) {
    const Rgba gradients = Gradients(320, 240, false);
    PixelBuffer pixels(320, 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) pixels.Row(y)[x] = 0x808080u | static_cast<uint32_t>(x);
    std::vector<GifPixelType> indices(320 * 240);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<GifPixelType>(1 + i % 3);
    const std::vector<GifColorType> colours{{0, 0, 0}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    PngForm interlaced{PNG_COLOR_TYPE_RGB, 8};
    interlaced.interlaced = true;
    GifFrame frame{0, 0, 320, 240, indices};
    frame.interlaced = true;
    const std::pair<const char*, std::string> cases[] = {
        {"baseline.jpg", EncodeJpeg(pixels, 90, 2)},
        {"progressive.jpg", EncodeJpeg(pixels, 90, 2, true)},
        {"plain.png", EncodePng(gradients, {PNG_COLOR_TYPE_RGB, 8})},
        {"interlaced.png", EncodePng(gradients, interlaced)},
        {"interlaced.gif", EncodeGif(320, 240, colours, {frame})},
        {"lossy.webp", EncodeWebP(gradients, false, false)},
        {"lossless.webp", EncodeWebP(gradients, true, false)},
    };
    TempFolder folder;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        files::writeAllReplacing(folder.path(name), bytes);
        const PictureKind* kind = PictureKindOf(name);
        ASSERT_NE(kind, nullptr);
        std::unique_ptr<TGraphic> graphic = kind->create();
        graphic->LoadFromFile(folder.path(name));
        // Drawn smaller and larger: reduced scales and the full one.
        for (const TRect destination : {Rect(0, 0, 160, 120), Rect(0, 0, 640, 480)}) {
            PixelBuffer target(640, 480, 0x123456);
            {
                const std::atomic<bool> stop{true};
                ReadingCancel cancel(stop);
                graphic->Draw(target, destination, destination);
            }
            EXPECT_EQ(target.Pixel(80, 60) & 0xFFFFFF, 0x123456u) << "nothing read";
            EXPECT_EQ(target.Pixel(destination.Width() - 1, destination.Height() - 1) & 0xFFFFFF, 0x123456u);
            graphic->Draw(target, destination, destination);
            EXPECT_NE(target.Pixel(80, 60) & 0xFFFFFF, 0x123456u) << "drawn afterwards";
            EXPECT_NE(target.Pixel(destination.Width() - 1, destination.Height() - 1) & 0xFFFFFF, 0x123456u);
        }
    }
}

// A file told to stop while it is read ends between two pieces, for every kind
// (the message of a stopped reading is empty; a file read whole and found to be
// no picture raises its kind's error instead).
TEST(ReadingCancel, EveryKindStopsWhileItsFileIsRead) {
    TempFolder folder;
    const std::string junk(3 * kReadPiece, 'x');
    for (const char* name : {"large.jpg", "large.bmp", "large.png", "large.gif", "large.webp", "large.heic"}) {
        SCOPED_TRACE(name);
        files::writeAllReplacing(folder.path(name), junk);
        std::unique_ptr<TGraphic> graphic = PictureKindOf(name)->create();
        const std::atomic<bool> stop{true};
        ReadingCancel cancel(stop);
        try {
            graphic->LoadFromFile(folder.path(name));
            FAIL() << "read although told to stop";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), "");
        }
    }
}

// A folder listed afresh changes the list under the running show: the next tick goes
// on after the picture shown last, over the new list, which the window then holds for
// the places it writes.
TEST_F(ReadAheadTest, AChangedListTakesEffectAtTheNextTickKeepingThePlace) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    AddFile("blue.png", SolidPng(30, 40, 0, 0, 255));
    files::writeAllReplacing(folder.path("green.png"), SolidPng(20, 20, 0, 255, 0));
    show.FOrder = store::omContinue;
    const std::unique_ptr<ReadAhead> reader = Reader();
    const std::vector<MonitorLayout> layout{{1024, 768, 0, 0}};
    reader->Start(layout);
    WaitReady();
    PreparedTick first = reader->Take();
    EXPECT_FALSE(first.list);
    ShowWithoutDecoding(show, std::move(first), {&image});
    EXPECT_EQ(image.Picture().Width(), 40);  // red
    TStringList changed;
    for (const char* name : {"green.png", "red.png", "gone.png", "blue.png"}) changed.Add(folder.path(name));
    reader->ChangeList(MakePictureList(changed));
    struct Tick {
        int width;
        int slideIndex;
    };
    // After red: gone (missing, passed over), blue, then round to green.
    const Tick ticks[] = {{40, 4}, {30, 1}, {20, 2}};
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(tick.slideIndex);
        reader->Start(layout);
        WaitReady();
        ShowWithoutDecoding(show, reader->Take(), {&image});
        EXPECT_EQ(image.Picture().Width(), tick.width);
        EXPECT_EQ(show.FSlideIndex, tick.slideIndex);
        EXPECT_EQ(show.FPictureList->Items(), changed.Items());
    }
    // The place is the new list's.
    const std::optional<store::GroupPlace> place = CurrentPlace(show, 0);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->entries, 4);
    EXPECT_EQ(place->last, 0);
    EXPECT_EQ(place->lastFingerprint, store::PathFingerprint(folder.path("green.png")));
}

// A list of 100,000 paths is not copied for the reading thread, neither at the start
// nor at a new listing: the window's list is the one the thread reads, it lasts while
// the thread reads it although the window has let go of it, and a new listing comes
// back to the window as the very list given.
TEST_F(ReadAheadTest, TheReadingThreadSharesTheWindowsListsInsteadOfCopyingThem) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    AddFile("blue.png", SolidPng(30, 40, 0, 0, 255));
    auto freed = std::make_shared<std::promise<std::thread::id>>();
    std::future<std::thread::id> freedOn = freed->get_future();
    show.FPictureList = PictureList(new TStringList(*show.FPictureList), [freed](const TStringList* list) {
        delete list;
        freed->set_value(std::this_thread::get_id());
    });
    const std::unique_ptr<ReadAhead> reader = Reader();
    show.FPictureList = MakePictureList({});
    EXPECT_EQ(freedOn.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the reading thread had a copy of its own";
    const std::vector<MonitorLayout> layout{{1024, 768, 0, 0}};
    reader->Start(layout);
    WaitReady();
    ShowWithoutDecoding(show, reader->Take(), {&image});
    EXPECT_EQ(image.Picture().Width(), 40);  // red, read from the window's list
    TStringList changed;
    for (const char* name : {"blue.png", "red.png"}) changed.Add(folder.path(name));
    const PictureList given = MakePictureList(changed);
    reader->ChangeList(given);
    reader->Start(layout);
    WaitReady();
    ShowWithoutDecoding(show, reader->Take(), {&image});
    EXPECT_EQ(image.Picture().Width(), 30);  // after red, now the last: round to blue
    EXPECT_EQ(show.FPictureList.get(), given.get()) << "the new list came back copied";
    // The first list's last holder was the reading thread.
    ASSERT_EQ(freedOn.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(freedOn.get(), std::this_thread::get_id());
}

// A group with folder entries has its order started on the reading thread, which
// reads the place the last run kept: the first tick goes on from it in both orders
// that keep one and brings the order and the places read to the window's show, which
// until then keeps no place.
TEST_F(ReadAheadTest, AnOrderStartedOnTheReadingThreadGoesOnFromThePlaceKept) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    AddFile("blue.png", SolidPng(30, 40, 0, 0, 255));
    AddFile("green.png", SolidPng(20, 20, 0, 255, 0));
    const std::string positions = folder.path("TOLVEX.POS");
    const store::GroupPlace other = store::ListPlace(*show.FPictureList, 5, 1);
    const struct {
        store::OrderMode order;
        store::GroupPlace place;
        int width;      // the first picture shown
        int32_t after;  // the entry shown last then
    } cases[] = {
        // Red was shown last: blue comes next.
        {store::omContinue, store::ListPlace(*show.FPictureList, 3, 2), 30, 1},
        // Green and red were left of the round.
        {store::omShuffled, store::ShuffledPlace(*show.FPictureList, 3, store::ShuffledRounds(3, 1, {2, 0}, 1)), 20, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        store::WritePositionFile(positions, {{3, c.place}, {5, other}});
        show.FOrder = store::omFromFirst;
        show.FSlideIndex = 1;
        show.FRounds.reset();
        const std::unique_ptr<ReadAhead> reader = Reader(OrderStart{c.order, positions, 3, 7});
        EXPECT_FALSE(PlaceLater(show, 3)) << "a place written before the first picture";
        reader->Start({{1024, 768, 0, 0}});
        WaitReady();
        PreparedTick tick = reader->Take();
        ASSERT_FALSE(tick.error);
        ASSERT_TRUE(tick.order);
        ASSERT_TRUE(tick.places);
        EXPECT_EQ(tick.places->size(), 2u);
        EXPECT_EQ(tick.places->at(5), other);
        ShowWithoutDecoding(show, std::move(tick), {&image});
        EXPECT_EQ(image.Picture().Width(), c.width);
        EXPECT_EQ(show.FOrder, c.order);
        const std::optional<store::GroupPlace> place = CurrentPlace(show, 3);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->last, c.after);
        // Later ticks bring neither again.
        reader->Start({{1024, 768, 0, 0}});
        WaitReady();
        tick = reader->Take();
        EXPECT_FALSE(tick.order);
        EXPECT_FALSE(tick.places);
    }
}

// New listings replace the list while the reading thread prepares ticks from it and
// a place is made from the window's list on a third thread, as the positions file's
// writer makes it: every holder reads its list whole and unchanged (the thread
// sanitizer run tells a list changed under a reader), in both orders that keep a place.
TEST_F(ReadAheadTest, ListsReplacedWhileTheyAreReadStayWholeForEveryHolder) {
    AddFile("red.png", SolidPng(40, 30, 255, 0, 0));
    AddFile("blue.png", SolidPng(30, 40, 0, 0, 255));
    files::writeAllReplacing(folder.path("green.png"), SolidPng(20, 20, 0, 255, 0));
    const std::map<int, std::string> pathOfWidth{
        {40, folder.path("red.png")}, {30, folder.path("blue.png")}, {20, folder.path("green.png")}};
    const std::vector<std::vector<const char*>> listings{{"blue.png", "green.png", "red.png"},
                                                         {"green.png", "gone.png", "red.png", "blue.png"},
                                                         {"red.png", "blue.png"}};
    const PictureList first = show.FPictureList;
    for (const store::OrderMode order : {store::omContinue, store::omShuffled}) {
        SCOPED_TRACE(order);
        show.FPictureList = first;
        StartOrder(show, order, nullptr, 7);
        const std::unique_ptr<ReadAhead> reader = Reader();
        const std::vector<MonitorLayout> layout{{1024, 768, 0, 0}};
        for (int tick = 0; tick < 24; ++tick) {
            SCOPED_TRACE(tick);
            // Made while the list is replaced under it.
            std::future<store::GroupPlace> place = std::async(std::launch::async, PlaceLater(show, 0));
            PictureList given;
            if (tick % 2 == 0) {
                TStringList list;
                for (const char* name : listings[static_cast<size_t>(tick / 2) % listings.size()])
                    list.Add(folder.path(name));
                given = MakePictureList(std::move(list));
                reader->ChangeList(given);
            }
            const PictureList held = show.FPictureList;
            const std::vector<std::string> heldPaths = held->Items();
            reader->Start(layout);
            WaitReady();
            ShowWithoutDecoding(show, reader->Take(), {&image});
            if (given) {
                EXPECT_EQ(show.FPictureList.get(), given.get());
                reader->Retire(held);
            }
            // A picture of the new list, or, where its file is missing, the last one's.
            const auto shown = pathOfWidth.find(image.Picture().Width());
            ASSERT_NE(shown, pathOfWidth.end());
            const std::vector<std::string>& now = show.FPictureList->Items();
            EXPECT_TRUE(std::find(now.begin(), now.end(), shown->second) != now.end() ||
                        std::find(heldPaths.begin(), heldPaths.end(), shown->second) != heldPaths.end());
            // The place is the list's the window held when it was asked for.
            const store::GroupPlace made = place.get();
            EXPECT_EQ(made.entries, static_cast<int32_t>(heldPaths.size()));
            if (order == store::omContinue || tick > 0) {
                ASSERT_GE(made.last, 0);
                ASSERT_LT(static_cast<size_t>(made.last), heldPaths.size());
                EXPECT_EQ(made.lastFingerprint, store::PathFingerprint(heldPaths[static_cast<size_t>(made.last)]));
            }
            EXPECT_EQ(held->Items(), heldPaths) << "a list changed while it was held";
        }
    }
}

}  // namespace
