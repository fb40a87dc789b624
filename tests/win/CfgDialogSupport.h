// Support for the settings dialog's tests: a dialog over prepared files in a temp
// folder, the files' bytes in the ANSI code page, waiting in the loop, screenshots.
#pragma once

#include "base/CodePage.h"
#include "base/Events.h"
#include "config/UnCfg.h"
#include "tests/unit/BmpFile.h"
#include "tests/unit/TempFolder.h"
#include "tests/win/ModalDriver.h"
#include "tests/win/PlatformCodePage.h"
#include "vcl/Forms.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace cfgtest {

// Runs the loop until the condition holds or a generous deadline passes.
inline bool waitFor(const std::function<bool()>& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Application.RunLoopUntil([&] { return condition() || std::chrono::steady_clock::now() > deadline; });
    return condition();
}

inline std::filesystem::path widePath(const std::string& utf8) { return std::filesystem::path(codepage::widen(utf8)); }

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(widePath(path), std::ios::binary);
    file << bytes;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream file(widePath(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

inline bool exists(const std::string& path) { return std::filesystem::exists(widePath(path)); }

// Lines joined with CR LF, each ending with one, in the ANSI code page as the
// platform converts them.
inline std::string ansiLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return platformToAnsi(text);
}

// Errors that handlers raise, collected instead of shown in message boxes.
class CapturedErrors {
public:
    CapturedErrors() : previous_(SetErrorReporter([this](const std::string& m) { messages.push_back(m); })) {}
    ~CapturedErrors() { SetErrorReporter(previous_); }
    std::vector<std::string> messages;

private:
    ErrorReporter previous_;
};

// A settings dialog whose base path lies in a fresh temp folder.
class DialogFiles {
public:
    std::string base() const { return folder.path("TOLVEX"); }
    std::string settingsPath() const { return base() + ".INI"; }
    std::string groupPath(int slot) const { return base() + "0123456789ABCDEF"[slot] + std::string(".GRD"); }
    std::string legacyPath() const { return base() + ".LST"; }

    void writeGroup(int slot, const std::string& name, const std::vector<std::string>& paths) const {
        std::vector<std::string> lines{name};
        lines.insert(lines.end(), paths.begin(), paths.end());
        writeBytes(groupPath(slot), ansiLines(lines));
    }
    void writeSettings(const std::vector<std::string>& lines) const { writeBytes(settingsPath(), ansiLines(lines)); }
    std::string group(int slot) const { return platformFromAnsi(readBytes(groupPath(slot))); }
    std::string groupBytes(int slot) const { return readBytes(groupPath(slot)); }
    std::string settings() const { return platformFromAnsi(readBytes(settingsPath())); }

    // Creates the dialog as the application would and runs its creation.
    FormPtr<TFmCfg> open() const {
        auto form = MakeForm<TFmCfg>(base());
        form->DoCreate();
        return form;
    }

    TempFolder folder;
    // A box that no step answers (an error the test did not expect) fails the test
    // instead of holding it.
    modal::UnexpectedBoxes unexpectedBoxes;
};

// The list box's entries and the indices of its selected entries.
inline std::vector<std::string> entries(TListBox& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i) result.push_back(list.Strings(i));
    return result;
}

inline std::vector<int> selection(TListBox& list) {
    std::vector<int> result;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Selected(i)) result.push_back(i);
    return result;
}

// Saves what the screen shows of a window as a 24-bit BMP file.
inline bool saveScreenshot(HWND window, const std::string& path) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, previous);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    std::string pixels(bmp_file::RowBytes(width) * static_cast<size_t>(height), '\0');
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    writeBytes(path, bmp_file::FromRows(width, height, pixels));
    return true;
}

}  // namespace cfgtest
