// The group store against plain Win32 file calls on the same bytes, side by side in
// one run: LoadGroupList over 16 group files of 10,000 paths each (the group asked
// for is in the last slot, so every file's name is read and the last file whole),
// and SavePictureList of 100,000 paths. Paths are Japanese, as a user's are.
#include "base/CodePage.h"
#include "base/Files.h"
#include "store/GroupStore.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kGroupPaths = 10000;
constexpr int kSavePaths = 100000;
constexpr int kRounds = 21;

using Clock = std::chrono::steady_clock;

std::string picturePath(int group, int i) {
    return "C:\\Users\\利用者\\Pictures\\旅行 " + std::to_string(2000 + group) + "\\京都・表参道\\IMG_" +
           std::to_string(10000 + i) + ".JPG";
}

// The processor time (user and system) of this process so far, in milliseconds.
double processorMilliseconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

// The least of the rounds' elapsed times, and the least of their processor times,
// in milliseconds: the machine may be shared, and the processor time shows the work
// done whatever else runs beside it.
struct Timing {
    double elapsed = 1e300;
    double processor = 1e300;

    template <typename Work>
    void measure(Work work) {
        const double processorStart = processorMilliseconds();
        const auto start = Clock::now();
        work();
        elapsed = std::min(elapsed, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        processor = std::min(processor, processorMilliseconds() - processorStart);
    }
};

// The two works take turns, so a busy spell of the machine falls on both alike.
template <typename StoreWork, typename PlainWork>
std::pair<Timing, Timing> sideBySide(StoreWork storeWork, PlainWork plainWork) {
    std::pair<Timing, Timing> timings;
    for (int round = 0; round < kRounds; ++round) {
        timings.first.measure(storeWork);
        timings.second.measure(plainWork);
    }
    return timings;
}

void printComparison(const char* what, const Timing& store, const Timing& plain) {
    std::printf("  %-40s elapsed %8.2f ms vs %8.2f ms, ratio %6.2f; processor %8.2f ms vs %8.2f ms\n", what,
                store.elapsed, plain.elapsed, store.elapsed / plain.elapsed, store.processor, plain.processor);
}

std::wstring wide(const std::string& path) { return codepage::widen(path); }

// Plain reading: the first 4 KB of every file, then the whole of the last.
size_t plainRead(const std::string& basePath) {
    size_t total = 0;
    std::vector<char> buffer(4096);
    for (int slot = 0; slot < store::kGroupSlots; ++slot) {
        HANDLE file = CreateFileW(wide(store::GroupFilePath(basePath, slot)).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 0;
        DWORD n = 0;
        ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr);
        total += n;
        if (slot == store::kGroupSlots - 1) {
            LARGE_INTEGER size{};
            GetFileSizeEx(file, &size);
            std::string whole(static_cast<size_t>(size.QuadPart), '\0');
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            ReadFile(file, whole.data(), static_cast<DWORD>(whole.size()), &n, nullptr);
            total += n;
        }
        CloseHandle(file);
    }
    return total;
}

// Plain writing of the same bytes, with or without making them durable.
void plainWrite(const std::string& path, const std::string& bytes, bool flush) {
    HANDLE file =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    if (flush) FlushFileBuffers(file);
    CloseHandle(file);
}

// Plain writing of the same bytes the safe way the store writes: a temporary file
// beside the target, made durable, then moved over the target in one step.
void plainReplace(const std::string& path, const std::string& bytes) {
    const std::wstring temporary = wide(path + ".tmp");
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    FlushFileBuffers(file);
    CloseHandle(file);
    MoveFileExW(temporary.c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

std::string tempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::string folder = codepage::narrow(temp) + "store_bench " + std::to_string(GetCurrentProcessId());
    CreateDirectoryW(wide(folder).c_str(), nullptr);
    return folder;
}

}  // namespace

int main() {
    const std::string folder = tempFolder();
    const std::string basePath = folder + "\\Tolvex";

    for (int slot = 0; slot < store::kGroupSlots; ++slot) {
        TStringList lines;
        lines.Add("グループ " + std::to_string(slot));
        for (int i = 0; i < kGroupPaths; ++i) lines.Add(picturePath(slot, i));
        lines.SaveToFile(store::GroupFilePath(basePath, slot));
    }
    const std::string lastName = "グループ " + std::to_string(store::kGroupSlots - 1);

    size_t loaded = 0;
    size_t readBytes = 0;
    const auto [load, plainReading] = sideBySide(
        [&] {
            TStringList pictureList;
            store::LoadGroupList(basePath, lastName, pictureList);
            loaded = static_cast<size_t>(pictureList.Count());
        },
        [&] { readBytes = plainRead(basePath); });

    TStringList pictures;
    for (int i = 0; i < kSavePaths; ++i) pictures.Add(picturePath(i % 16, i));
    TStringList groupMap;
    groupMap.Add("保存=" + store::GroupFilePath(basePath, 0));
    store::SavePictureList(groupMap, "保存", pictures);
    const std::string saved = files::readAll(store::GroupFilePath(basePath, 0));
    const std::string plainPath = folder + "\\plain.GRD";
    const auto save = [&] { store::SavePictureList(groupMap, "保存", pictures); };
    const auto [durableSave, plainWriting] = sideBySide(save, [&] { plainWrite(plainPath, saved, false); });
    const auto [durableSave2, plainDurable] = sideBySide(save, [&] { plainWrite(plainPath, saved, true); });
    const auto [durableSave3, plainReplacing] = sideBySide(save, [&] { plainReplace(plainPath, saved); });

    std::printf("LoadGroupList, 16 files x %d paths (%zu loaded; plainly: %zu bytes read)\n", kGroupPaths, loaded,
                readBytes);
    printComparison("store vs plain ReadFile", load, plainReading);
    std::printf("SavePictureList, %d paths (%zu bytes; the store makes them durable)\n", kSavePaths, saved.size());
    printComparison("store vs plain WriteFile", durableSave, plainWriting);
    printComparison("store vs WriteFile + FlushFileBuffers", durableSave2, plainDurable);
    printComparison("store vs the same safe replacement", durableSave3, plainReplacing);

    for (int slot = 0; slot < store::kGroupSlots; ++slot)
        DeleteFileW(wide(store::GroupFilePath(basePath, slot)).c_str());
    DeleteFileW(wide(plainPath).c_str());
    RemoveDirectoryW(wide(folder).c_str());
    return 0;
}
