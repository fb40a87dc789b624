// The positions file with a group of 100,000 pictures: its size, and what reading it
// adds to the slideshow's start (the settings and the group list read, as every run
// does) in each order that keeps a place, with the list as it was and with 1,000
// pictures added since; then the time the run's end takes to write it. Plain and
// keeping runs take turns, and the least of 21 rounds counts.
#include "base/IniFiles.h"
#include "show/SlideShow.h"
#include "store/GroupStore.h"
#include "store/PositionFile.h"
#include "store/PositionWriter.h"
#include "store/Settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

constexpr int kPictures = 100000;
constexpr int kAdded = 1000;
constexpr int kRounds = 21;

using Clock = std::chrono::steady_clock;

std::string picturePath(int i) {
    return "C:\\Users\\利用者\\Pictures\\旅行 " + std::to_string(2000 + i / 5000) + "\\京都・表参道\\IMG_" +
           std::to_string(10000 + i) + ".JPG";
}

double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time the work takes, in milliseconds: the machine may be shared,
// and this shows the work done whatever else runs beside it.
double processorMillisecondsOf(const std::function<void()>& work) {
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
           static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
}

// Today's start: the settings read and the group's list resolved. Gives the slot.
int plainStart(const std::string& basePath, SlideShow& show) {
    TIniFile ini(store::SettingsFilePath(basePath));
    const store::Settings settings = store::ReadSlideshowSettings(ini);
    TStringList list;
    const int slot = store::ResolveSlideshowList(basePath, ini, settings.groupName, settings.fileCount, list);
    show.FPictureList = MakePictureList(std::move(list));
    return slot;
}

// The same, then the place read and the order started from it.
void keepingStart(const std::string& basePath, store::OrderMode order) {
    SlideShow show;
    const int slot = plainStart(basePath, show);
    const store::GroupPlaces places = store::ReadPositionFile(store::PositionFilePath(basePath));
    const auto kept = places.find(slot);
    StartOrder(show, order, kept != places.end() ? &kept->second : nullptr, 42);
    if (show.FPictureList->Count() != kPictures && show.FPictureList->Count() != kPictures + kAdded)
        std::printf("wrong list: %d\n", show.FPictureList->Count());
}

void writeGroup(const std::string& basePath, int pictures) {
    TStringList map, list;
    map.Add(store::StandardGroupName() + "=" + store::GroupFilePath(basePath, 0));
    // Added pictures come first: each existing one then sits at another index.
    for (int i = kPictures; i < pictures; ++i) list.Add(picturePath(i));
    for (int i = 0; i < kPictures; ++i) list.Add(picturePath(i));
    store::SavePictureList(map, store::StandardGroupName(), list);
}

// The place a run of order `order` leaves after 40,000 pictures: the least time of
// writing it, and of the window's part, handing it over to the writer's thread.
void writePlace(const std::string& basePath, store::OrderMode order, double& writeMilliseconds,
                double& handMilliseconds) {
    SlideShow show;
    const int slot = plainStart(basePath, show);
    StartOrder(show, order, nullptr, 7);
    if (show.FRounds)
        show.FRounds->Advance(40000);
    else
        show.FSlideIndex = 40001;
    writeMilliseconds = 1e300;
    for (int round = 0; round < 5; ++round)
        writeMilliseconds = std::min(writeMilliseconds, millisecondsOf([&] {
                                         store::GroupPlaces places;
                                         places[slot] = *CurrentPlace(show, slot);
                                         store::WritePositionFile(store::PositionFilePath(basePath), places);
                                     }));
    store::PositionWriter writer(store::PositionFilePath(basePath));
    handMilliseconds = 1e300;
    for (int round = 0; round < 5; ++round) {
        handMilliseconds = std::min(
            handMilliseconds, millisecondsOf([&] {
                writer.Write([place = PlaceLater(show, slot), slot] { return store::GroupPlaces{{slot, place()}}; });
            }));
        writer.Flush();
    }
}

}  // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tolvex-positions-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    // The store upper-cases its file paths: natively the files are named from the
    // current folder, as on a case-insensitive file system.
    std::filesystem::current_path(folder);
    const std::string basePath = "TOLVEX";
    // No settings file: every run shows the default group "標準", slot 0's.
    std::printf("%d pictures; least of %d rounds, alternating with today's start\n", kPictures, kRounds);
    std::printf("%-34s %10s %12s %12s %10s %9s\n", "", "file bytes", "today ms", "keeping ms", "write ms", "hand ms");
    for (const store::OrderMode order : {store::omContinue, store::omShuffled}) {
        for (const bool changed : {false, true}) {
            writeGroup(basePath, kPictures);
            double writeMilliseconds = 0, handMilliseconds = 0;
            writePlace(basePath, order, writeMilliseconds, handMilliseconds);
            if (changed) writeGroup(basePath, kPictures + kAdded);
            const auto bytes = std::filesystem::file_size(folder / "TOLVEX.POS");
            double plain = 1e300, keeping = 1e300, plainProcessor = 1e300, keepingProcessor = 1e300;
            for (int round = 0; round < kRounds; ++round) {
                const auto plainRun = [&] {
                    SlideShow show;
                    plainStart(basePath, show);
                };
                const auto keepingRun = [&] { keepingStart(basePath, order); };
                plain = std::min(plain, millisecondsOf(plainRun));
                keeping = std::min(keeping, millisecondsOf(keepingRun));
                plainProcessor = std::min(plainProcessor, processorMillisecondsOf(plainRun));
                keepingProcessor = std::min(keepingProcessor, processorMillisecondsOf(keepingRun));
            }
            const std::string what = std::string(order == store::omContinue ? "list order, continuing" : "shuffled") +
                                     (changed ? ", 1,000 added" : "");
            std::printf(
                "%-34s %10ju %12.1f %12.1f %10.1f %9.2f   elapsed +%.1f ms, processor %.1f -> %.1f ms (+%.1f)\n",
                what.c_str(), static_cast<uintmax_t>(bytes), plain, keeping, writeMilliseconds, handMilliseconds,
                keeping - plain, plainProcessor, keepingProcessor, keepingProcessor - plainProcessor);
        }
    }
    std::error_code ignored;
    std::filesystem::current_path(folder.parent_path(), ignored);
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
