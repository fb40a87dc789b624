// HEIF pictures shown full screen, read from the heif fuzz target's seeds (written
// by fuzz/seeds/write_heif_seeds.cpp with libheif's encoders; the Windows build has
// its decoders only): a HEIC, one coded picture or a grid of tiles, turned by its
// transformation boxes whatever "AutoRotate" says, its EXIF orientation never applied
// on top, and an AVIF whose alpha lets the background colour through. Without
// libheif.dll beside Tolvex.scr, or with another DLL of its name, a HEIF picture
// raises its message, and the search path is never asked for one.
#include "tests/e2e/ScreenSaverRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

std::string Seed(const std::string& name) {
    return readBytes(std::filesystem::path(TOLVEX_FIXTURES) / ".." / ".." / "fuzz" / "corpus" / "heif" / name);
}

struct Expected {
    int x, y;
    uint32_t colour;
};

// Polls the primary screen until each point shows its colour; on failure the last
// screenshot's colours at the points that differ.
::testing::AssertionResult ShownInTime(const std::vector<Expected>& points, int tolerance) {
    std::ostringstream differences;
    const bool shown = waitFor([&] {
        const ScreenShot shot;
        differences.str("");
        for (const Expected& e : points)
            if (!similar(shot.Pixel(e.x, e.y), e.colour, tolerance))
                differences << " at " << e.x << "," << e.y << " " << std::hex << shot.Pixel(e.x, e.y) << " not "
                            << e.colour << std::dec << ";";
        return differences.str().empty();
    });
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences.str();
}

constexpr uint32_t kFuchsia = 0xFF00FF;

TEST(FullScreenHeif, TheTransformationBoxesTurnAHeicWhateverAutoRotateSaysAndNotItsExif) {
    const struct {
        const char* seed;
        std::vector<Expected> points;  // on 1024 x 768
    } cases[] = {
        // Quarters 48 x 32 stored red, green / blue, white; mirrored and turned (7), shown
        // 32 x 48 as 512 x 768 at Left 256: white, green / blue, red. Its EXIF (6) on top
        // would show it landscape.
        {"turned-mirrored-exif.heic",
         {{100, 384, kFuchsia},
          {923, 384, kFuchsia},
          {384, 192, 0xF0F0F0},
          {640, 192, 0x1EC829},
          {384, 576, 0x2829DC},
          {640, 576, 0xE61E1E}}},
        // Gradients 16 x 12 stored black, red / green, white at the corners; turned a
        // quarter clockwise (irot), shown 12 x 16 as 576 x 768 at Left 224, each stored
        // pixel 48 square: green, black / white, red at the corners. Its EXIF (3) on top
        // would turn it upside down.
        // A grid of 3 x 2 tiles of 16 x 16 of the same quarters, turned a quarter
        // clockwise (irot on the grid item, as phones write it), shown 32 x 48 as
        // 512 x 768 at Left 256: blue, red / white, green. Its EXIF (3) on top would
        // turn it upside down.
        {"turned-grid-exif.heic",
         {{100, 384, kFuchsia},
          {923, 384, kFuchsia},
          {384, 192, 0x2829DC},
          {640, 192, 0xE61E1E},
          {384, 576, 0xF0F0F0},
          {640, 576, 0x1EC829}}},
        {"turned-exif.heic",
         {{100, 384, kFuchsia},
          {900, 384, kFuchsia},
          {248, 24, 0x15EE95},
          {776, 24, 0x000605},
          {248, 744, 0xFFF2F2},
          {776, 744, 0xE80A61}}},
    };
    for (const auto& c : cases)
        for (const char* autoRotate : {"AutoRotate=1", "AutoRotate=0"}) {
            SCOPED_TRACE(std::string(c.seed) + ", " + autoRotate);
            ScreenSaverFolder folder;
            const std::string photo = folder.WritePicture("写真.heic", Seed(c.seed));
            folder.WriteSettings({"[Time]", "Count=50", "[Show]", "Size=2", "BackColor=clFuchsia", autoRotate, "[File]",
                                  "GroupName=標準"});
            folder.WriteGroup(0, "標準", {photo});

            ScreenSaverProcess process(folder.Executable(), L"/s");
            ASSERT_NE(waitForSlideshow(process), nullptr);
            EXPECT_TRUE(ShownInTime(c.points, 32));
            pressKey(VK_SPACE);
            EXPECT_EQ(process.ExitCode(), 0);
        }
}

TEST(FullScreenHeif, AnAvifWithAlphaShowsOnTheBackgroundColour) {
    ScreenSaverFolder folder;
    const std::string picture = folder.WritePicture("透明.avif", Seed("alpha-thirds.avif"));
    folder.WriteSettings({"[Time]", "Count=50", "[Show]", "Size=2", "BackColor=clRed", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {picture});

    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForSlideshow(process), nullptr);
    // 48 x 36 fills 1024 x 768, each third about 341 wide: the background colour, blue
    // half over it, green.
    EXPECT_TRUE(ShownInTime({{170, 100, 0xFF0000},
                             {170, 668, 0xFF0000},
                             {512, 100, 0x7F007F},
                             {512, 668, 0x7F007F},
                             {853, 100, 0x00FF00},
                             {853, 668, 0x00FF00}},
                            8));
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
}

// The message of a HEIF picture without libheif.dll beside Tolvex.scr.
const wchar_t* const kNoLibrary = L"HEIF イメージを表示できません。libheif.dll が見つかりません。";

// Waits for a message box of the process captioned "Tolvex" and gives its text.
std::wstring MessageShown(const ScreenSaverProcess& process) {
    HWND box = nullptr;
    waitFor([&] { return (box = process.FindTopLevel(L"Tolvex", L"#32770")) != nullptr; });
    if (!box) return L"(no message box)";
    const std::wstring text = messageBoxText(box);
    pressOk(box);
    return text;
}

// PATH with a folder in front, for the life of the object.
class PathWithFolder {
public:
    explicit PathWithFolder(const std::wstring& folder) {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(L"PATH", buffer, 32768);
        old_.assign(buffer, length);
        SetEnvironmentVariableW(L"PATH", (folder + L";" + old_).c_str());
    }
    ~PathWithFolder() { SetEnvironmentVariableW(L"PATH", old_.c_str()); }
    PathWithFolder(const PathWithFolder&) = delete;
    PathWithFolder& operator=(const PathWithFolder&) = delete;

private:
    std::wstring old_;
};

TEST(HeifLibrary, WithoutLibheifDllBesideItAJpegShowsAndAHeicRaisesItsMessage) {
    ScreenSaverFolder folder(false);
    const std::string yellow = folder.WritePicture("yellow.jpg", jpegBytes(64, 48, solid(0xFFFF00)));
    const std::string heic = folder.WritePicture("写真.heic", Seed("gradients.heic"));
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=2", "BackColor=clBlack", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {yellow, heic});

    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForSlideshow(process), nullptr);
    EXPECT_TRUE(ShownInTime({{512, 384, 0xFFFF00}}, 16));
    EXPECT_EQ(MessageShown(process), kNoLibrary);
    EXPECT_TRUE(process.Running());
    pressKey(VK_ESCAPE);
    EXPECT_EQ(process.ExitCode(), 0);
}

TEST(HeifLibrary, ALibheifDllOnThePathOrInTheCurrentFolderIsNeverLoaded) {
    // A working libheif.dll, planted where the search path would find it.
    ScreenSaverFolder planted;
    ScreenSaverFolder folder(false);
    const std::string heic = folder.WritePicture("写真.heic", Seed("gradients.heic"));
    folder.WriteSettings({"[Time]", "Count=50", "[Show]", "Size=2", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {heic});
    const std::wstring plantedFolder = planted.Path("").wstring();

    const PathWithFolder path(plantedFolder);
    ScreenSaverProcess process(folder.Executable(), L"/s", plantedFolder);
    ASSERT_NE(waitForSlideshow(process), nullptr);
    EXPECT_EQ(MessageShown(process), kNoLibrary);
    pressKey(VK_ESCAPE);
    EXPECT_EQ(process.ExitCode(), 0);
}

TEST(HeifLibrary, ALibheifDllThatIsNoLibheifRaisesItsOwnMessage) {
    ScreenSaverFolder folder(false);
    // A Windows DLL without libheif's functions, under libheif's name.
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    std::filesystem::copy_file(std::filesystem::path(system) / L"version.dll", folder.Path("libheif.dll"));
    const std::string heic = folder.WritePicture("写真.heic", Seed("gradients.heic"));
    folder.WriteSettings({"[Time]", "Count=50", "[Show]", "Size=2", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {heic});

    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForSlideshow(process), nullptr);
    EXPECT_EQ(MessageShown(process), L"HEIF イメージを表示できません。libheif.dll の版が合いません。");
    pressKey(VK_ESCAPE);
    EXPECT_EQ(process.ExitCode(), 0);
}

}  // namespace
