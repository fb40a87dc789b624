// Dropping a folder of 10,000 pictures on the settings dialog: the time from the
// WM_DROPFILES message until the list box has painted them (listing, filter, appends,
// count caption, extent), against a plain FindFirstFileW loop over the same folder,
// measured side by side in one run.
//
// The folder is the one drop_list_bench makes beside the executable (creating 10,000
// files takes Wine half a minute or more); it is made here when that bench has not run.
#include "base/CodePage.h"
#include "bench/win/PictureFolder.h"
#include "config/UnCfg.h"
#include "tests/unit/TempFolder.h"
#include "tests/win/ShellDrop.h"
#include "util/FileSearch.h"
#include "vcl/Forms.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lets the dialog handle what is waiting (painting included).
void settle() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int main() {
    const std::string folder = benchFolder();
    if (plainLoop(folder) != kFileCount) {
        const auto setupStart = Clock::now();
        CreateDirectoryW(codepage::widen(folder).c_str(), nullptr);
        if (!makeFiles(folder)) {
            std::printf("could not create the files in %s\n", folder.c_str());
            return 1;
        }
        std::printf("(made the folder in %.1f s)\n", millisecondsSince(setupStart) / 1000);
    }

    TempFolder settings;
    TFmCfg form(settings.path("TOLVEX"));
    form.DoCreate();
    form.Show();
    settle();

    size_t plainCount = 0;
    plainLoop(folder);  // warm the directory cache
    std::vector<double> plainTimes, dropTimes;
    int shown = 0;
    // Alternate which goes first, so that neither always finds the caches warmer.
    for (int round = 0; round < kRounds; ++round) {
        form.BtnAllClsClick();
        settle();
        auto start = Clock::now();
        if (round % 2 == 0) {
            plainCount = plainLoop(folder);
            plainTimes.push_back(millisecondsSince(start));
            start = Clock::now();
        }
        SendMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(shelldrop::MakeDrop({folder})), 0);
        UpdateWindow(form.BmpListBox.Handle());
        UpdateWindow(form.PaBase.Handle());
        dropTimes.push_back(millisecondsSince(start));
        shown = form.BmpListBox.Count();
        if (round % 2 == 1) {
            start = Clock::now();
            plainCount = plainLoop(folder);
            plainTimes.push_back(millisecondsSince(start));
        }
    }
    const std::string caption = form.PaBase.Caption();
    // Where the time of a drop goes.
    TStringList scratch;
    auto start = Clock::now();
    ListFiles(scratch, folder, false);
    int pictures = 0;
    for (const std::string& path : scratch.Items()) pictures += MatchExt(path, "*.bmp;*.jpg;*.jpeg") ? 1 : 0;
    const double listing = millisecondsSince(start);
    start = Clock::now();
    const std::string longPath = GetLongPath(folder);
    const double longNaming = millisecondsSince(start);
    start = Clock::now();
    const bool isFolder = DirExists(longPath);
    const double folderTest = millisecondsSince(start);
    form.BtnAllClsClick();
    start = Clock::now();
    form.BmpListBox.BeginUpdate();
    for (const std::string& path : scratch.Items()) form.BmpListBox.Add(path);
    const double appending = millisecondsSince(start);
    start = Clock::now();
    form.BmpListBox.EndUpdate();
    const double ending = millisecondsSince(start);
    start = Clock::now();
    form.SetCountCaption();
    const double counting = millisecondsSince(start);
    start = Clock::now();
    form.RaiseHorizontalExtent();
    const double widening = millisecondsSince(start);
    start = Clock::now();
    form.PageControl1.SetActivePageIndex(0);
    InvalidateRect(form.BmpListBox.Handle(), nullptr, TRUE);
    UpdateWindow(form.BmpListBox.Handle());
    UpdateWindow(form.PaBase.Handle());
    const double painting = millisecondsSince(start);

    const double plain = median(plainTimes), dropped = median(dropTimes);
    std::printf("folder of %d files, median of %d rounds\n", kFileCount, kRounds);
    std::printf("  plain FindFirstFileW loop    : %8.2f ms (%zu files)\n", plain, plainCount);
    std::printf("  drop until the list shows it : %8.2f ms (%d entries, caption \"%s\")\n", dropped, shown,
                caption.c_str());
    std::printf("  ratio                        : %8.2f\n", dropped / plain);
    std::printf("  of which, once each:\n");
    std::printf("    ListFiles + MatchExt       : %8.2f ms (%d pictures)\n", listing, pictures);
    std::printf("    GetLongPath, DirExists     : %8.2f ms, %8.2f ms (%d)\n", longNaming, folderTest, isFolder);
    std::printf("    appending in one batch     : %8.2f ms\n", appending);
    std::printf("    ending the batch           : %8.2f ms (the list's scroll bar appears)\n", ending);
    std::printf("    count caption              : %8.2f ms\n", counting);
    std::printf("    horizontal extent          : %8.2f ms\n", widening);
    std::printf("    painting the list          : %8.2f ms\n", painting);

    form.Close();
    settle();
    return plainCount == kFileCount && shown == kFileCount ? 0 : 1;
}
