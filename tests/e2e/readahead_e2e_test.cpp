// Pictures read ahead off the window's thread, seen from outside: input ends the
// run at once whatever is being read, and a missing file uses up its turn.
#include "tests/e2e/ScreenSaverRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0x000000;

uint32_t crc32(const std::string& bytes, size_t from) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBigEndian(std::string& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void putChunk(std::string& png, const char* type, const std::string& data) {
    putBigEndian(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png += type;
    png += data;
    putBigEndian(png, crc32(png, start));
}

// A grey 24-bit PNG whose rows each carry the Paeth filter, its data in stored
// (uncompressed) deflate blocks: quick to write, slow to read at this size.
std::string largePng(int width, int height) {
    std::string raw;
    const size_t rowBytes = static_cast<size_t>(width) * 3 + 1;
    raw.reserve(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(4);
        raw.append(rowBytes - 1, static_cast<char>(y == 0 ? 0x80 : 0));
    }
    std::string zlib{'\x78', '\x01'};
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        zlib.push_back(at + length == raw.size() ? 1 : 0);
        zlib.push_back(static_cast<char>(length & 0xFF));
        zlib.push_back(static_cast<char>(length >> 8));
        zlib.push_back(static_cast<char>(~length & 0xFF));
        zlib.push_back(static_cast<char>((~length >> 8) & 0xFF));
        zlib.append(raw, at, length);
    }
    uint32_t a = 1, b = 0;
    for (char c : raw) {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, (b << 16) | a);
    std::string header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    header += std::string{8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter method, not interlaced
    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlib);
    putChunk(png, "IEND", "");
    return png;
}

uint32_t centrePixel() { return screenPixel(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2); }

// Starts a full-screen run of the pictures, waits until its window has the focus
// (and, with `whileReading`, checks that nothing is shown yet: the picture is still
// being read), then moves the mouse to a new position every 20 ms (the first
// movement the window sees only records its position) and gives the time from the
// first movement until the process has ended.
std::chrono::milliseconds exitTimeAfterMouseMove(const ScreenSaverFolder& folder, bool whileReading) {
    SetCursorPos(100, 100);
    ScreenSaverProcess process(folder.Executable(), L"/s");
    EXPECT_NE(waitForFocusedSlideshow(process), nullptr);
    if (whileReading) {
        EXPECT_EQ(centrePixel(), kBlack) << "the picture was read before the mouse moved";
    }
    const auto start = std::chrono::steady_clock::now();
    int x = 100;
    EXPECT_TRUE(waitFor([&] {
        x += 10;
        moveMouseTo(x % 1000, 100);
        return !process.Running();
    }));
    const auto end = std::chrono::steady_clock::now();
    EXPECT_EQ(process.ExitCode(), 0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
}

TEST(ReadAhead, AMouseMovementWhileALargePngIsReadEndsTheRunAsFastAsWithASmallPicture) {
    ScreenSaverFolder small;
    const std::string red = small.WritePicture("red.bmp", bmpBytes(64, 48, solid(kRed)));
    small.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=1"});
    small.WriteGroup(0, "標準", {red});
    ScreenSaverFolder large;
    const std::string huge = large.WritePicture("huge.png", largePng(9000, 6000));
    large.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=1"});
    large.WriteGroup(0, "標準", {huge});

    std::vector<long long> smallTimes, largeTimes;
    for (int round = 0; round < 2; ++round) {
        smallTimes.push_back(exitTimeAfterMouseMove(small, false).count());
        largeTimes.push_back(exitTimeAfterMouseMove(large, true).count());
    }
    std::printf("exit after a mouse movement: small picture %lld, %lld ms; 9000x6000 PNG being read %lld, %lld ms\n",
                smallTimes[0], smallTimes[1], largeTimes[0], largeTimes[1]);
    const long long slowestSmall = std::max(smallTimes[0], smallTimes[1]);
    for (long long time : largeTimes) EXPECT_LT(time, slowestSmall + 1000);
}

// A picture file whose reads never end, as on a hung network path: a named pipe
// of the test's own that is never written to, reached through a DOS device name
// ("COM9.png" in any folder opens the device COM9), which is made to name the pipe
// for the life of the object. The file exists for the slideshow's test, opens,
// and each read waits for good.
class NeverAnsweringFile {
public:
    NeverAnsweringFile() {
        const std::wstring pipe = L"tolvex-hung-" + std::to_wstring(GetCurrentProcessId());
        for (int i = 0; i < 4; ++i) {
            HANDLE instance =
                CreateNamedPipeW((L"\\\\.\\pipe\\" + pipe).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                 PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
            if (instance == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make the pipe");
            instances_.push_back(instance);
        }
        target_ = L"\\Device\\NamedPipe\\" + pipe;
        if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH, kDevice, target_.c_str()))
            throw std::runtime_error("cannot name the pipe");
    }
    ~NeverAnsweringFile() {
        DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, kDevice,
                         target_.c_str());
        for (HANDLE instance : instances_) CloseHandle(instance);
    }
    NeverAnsweringFile(const NeverAnsweringFile&) = delete;
    NeverAnsweringFile& operator=(const NeverAnsweringFile&) = delete;
    // The file's name in a folder.
    static std::string Name() { return "COM9.png"; }

private:
    static constexpr const wchar_t* kDevice = L"COM9";
    std::wstring target_;
    std::vector<HANDLE> instances_;
};

// The reading thread is stuck in a read that never ends: input hides the window at
// once, and the process ends without waiting for that thread.
TEST(ReadAhead, InputEndsTheRunAtOnceWhileAReadHangs) {
    NeverAnsweringFile hung;
    ScreenSaverFolder folder;
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=1"});
    folder.WriteGroup(0, "標準", {folder.Utf8Path(NeverAnsweringFile::Name())});
    SetCursorPos(100, 100);
    ScreenSaverProcess process(folder.Executable(), L"/s");
    HWND window = waitForFocusedSlideshow(process);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(centrePixel(), kBlack) << "something was shown";
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::optional<Clock::duration> windowGone, processGone;
    auto lastMove = start - std::chrono::seconds(1);
    int x = 100;
    // A generous deadline for the test's own waiting; the times measured are checked below.
    while (!processGone && Clock::now() - start < std::chrono::seconds(20)) {
        if (Clock::now() - lastMove >= std::chrono::milliseconds(20)) {
            x += 10;
            moveMouseTo(x % 1000, 100);
            lastMove = Clock::now();
        }
        if (!windowGone && !IsWindowVisible(window)) windowGone = Clock::now() - start;
        if (!process.Running()) processGone = Clock::now() - start;
        Sleep(2);
    }
    ASSERT_TRUE(windowGone) << "the window stayed";
    ASSERT_TRUE(processGone) << "the process waited for the read";
    const auto milliseconds = [](Clock::duration time) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(time).count());
    };
    std::printf("a read that hangs: window hidden %lld ms, process ended %lld ms after the first mouse movement\n",
                milliseconds(*windowGone), milliseconds(*processGone));
    EXPECT_LT(*windowGone, std::chrono::milliseconds(200));
    EXPECT_LT(*processGone, std::chrono::seconds(1));
    EXPECT_EQ(process.ExitCode(), 0);
}

TEST(ReadAhead, MissingFilesUseUpTheirTurnsKeepingThePictureOnScreen) {
    ScreenSaverFolder folder;
    const std::string red = folder.WritePicture("red.bmp", bmpBytes(64, 48, solid(kRed)));
    const std::string blue = folder.WritePicture("blue.bmp", bmpBytes(64, 48, solid(kBlue)));
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=1"});
    folder.WriteGroup(0, "標準", {red, folder.Utf8Path("gone1.bmp"), folder.Utf8Path("gone2.bmp"), blue});
    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForFocusedSlideshow(process), nullptr);
    // Red, then for the two missing files two more intervals of red: blue comes at
    // the third tick after red came, 1.5 s (a run that skipped them: 0.5 s).
    ASSERT_TRUE(waitFor([] { return similar(centrePixel(), kBlue); }));
    ASSERT_TRUE(waitFor([] { return similar(centrePixel(), kRed); }));
    const auto redCame = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([] { return similar(centrePixel(), kBlue); }));
    EXPECT_GE(std::chrono::steady_clock::now() - redCame, std::chrono::milliseconds(1300));
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
}

}  // namespace
