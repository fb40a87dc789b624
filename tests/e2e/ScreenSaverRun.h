// Starting Tolvex.scr as the system does and watching it from outside: a folder of
// its own with settings and group files beside a copy of the executable, the
// process, its windows, the screen's pixels and pictures written for the run.
#pragma once

#include "base/CodePage.h"
#include "tests/unit/BmpFile.h"
#include "tests/win/PlatformCodePage.h"
#include "tests/win/ScreenShot.h"

#include <windows.h>

#include <jpeglib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

// Runs the calling thread's messages while waiting, so windows of this process
// (a preview host) answer the screen saver's messages.
inline void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Polls until the condition holds or the deadline passes; the result is the last check.
inline bool waitFor(const std::function<bool()>& condition, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pumpMessages();
        Sleep(20);
    }
    return true;
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pixel colours as 0x00RRGGBB.
using PixelFunction = std::function<uint32_t(int x, int y)>;

// A 24-bit bottom-up BMP file.
inline std::string bmpBytes(int width, int height, const PixelFunction& pixel) {
    return bmp_file::Of(width, height, pixel);
}

// A baseline JPEG file of best quality, made with libjpeg.
inline std::string jpegBytes(int width, int height, const PixelFunction& pixel) {
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 95, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = pixel(x, y);
            row[3 * x] = static_cast<JSAMPLE>((c >> 16) & 0xFF);
            row[3 * x + 1] = static_cast<JSAMPLE>((c >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<JSAMPLE>(c & 0xFF);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&compressor, rows, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return bytes;
}

inline PixelFunction solid(uint32_t colour) {
    return [colour](int, int) { return colour; };
}

// The primary screen (or with `virtualScreen` every monitor) as it is now, 0x00RRGGBB
// pixels, rows top-down; Pixel(0, 0) is the area's top left.
class ScreenShot {
public:
    explicit ScreenShot(bool virtualScreen = false)
        : left_(virtualScreen ? GetSystemMetrics(SM_XVIRTUALSCREEN) : 0),
          top_(virtualScreen ? GetSystemMetrics(SM_YVIRTUALSCREEN) : 0),
          width_(GetSystemMetrics(virtualScreen ? SM_CXVIRTUALSCREEN : SM_CXSCREEN)),
          height_(GetSystemMetrics(virtualScreen ? SM_CYVIRTUALSCREEN : SM_CYSCREEN)) {
        pixels_ = screenshot::pixels({left_, top_, left_ + width_, top_ + height_});
        pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    void SaveBmp(const std::filesystem::path& path) const {
        writeBytes(path, bmpBytes(width_, height_, [this](int x, int y) { return Pixel(x, y); }));
    }

private:
    int left_;
    int top_;
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
};

// Colours compared with a tolerance per channel (JPEG and scaling blur a little).
inline bool similar(uint32_t a, uint32_t b, int tolerance = 24) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance) return false;
    }
    return true;
}

inline uint32_t screenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A folder of its own holding a copy of Tolvex.scr, with the libheif.dll beside it
// as it is installed unless asked not to; its files are named from "<folder>\Tolvex",
// as the program names them.
class ScreenSaverFolder {
public:
    explicit ScreenSaverFolder(const std::filesystem::path& executable, bool withHeifLibrary = true) {
        std::random_device random;
        root_ = std::filesystem::temp_directory_path() / ("tolvex-e2e-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
        std::filesystem::copy_file(executable, root_ / L"Tolvex.scr");
        if (withHeifLibrary)
            std::filesystem::copy_file(executable.parent_path() / L"libheif.dll", root_ / L"libheif.dll");
    }
#ifdef TOLVEX_SCR
    explicit ScreenSaverFolder(bool withHeifLibrary = true)
        : ScreenSaverFolder(std::filesystem::path(codepage::widen(TOLVEX_SCR)), withHeifLibrary) {}
#endif
    ~ScreenSaverFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScreenSaverFolder(const ScreenSaverFolder&) = delete;
    ScreenSaverFolder& operator=(const ScreenSaverFolder&) = delete;

    std::filesystem::path Path(const std::string& name) const { return root_ / codepage::widen(name); }
    std::string Utf8Path(const std::string& name) const { return codepage::narrow(Path(name).wstring()); }
    std::wstring Executable() const { return (root_ / L"Tolvex.scr").wstring(); }

    // The settings file, given as UTF-8 lines and stored in the ANSI code page.
    void WriteSettings(const std::vector<std::string>& lines) const { writeAnsiLines("Tolvex.INI", lines); }
    // Group file of a slot: its name, then the pictures' paths.
    void WriteGroup(int slot, const std::string& name, const std::vector<std::string>& paths) const {
        std::vector<std::string> lines{name};
        lines.insert(lines.end(), paths.begin(), paths.end());
        writeAnsiLines("TOLVEX" + std::string(1, "0123456789ABCDEF"[slot]) + ".GRD", lines);
    }
    // Writes a picture into the folder and gives its path.
    std::string WritePicture(const std::string& name, const std::string& bytes) const {
        writeBytes(Path(name), bytes);
        return Utf8Path(name);
    }

private:
    void writeAnsiLines(const std::string& name, const std::vector<std::string>& lines) const {
        std::string bytes;
        for (const std::string& line : lines) bytes += platformToAnsi(line) + "\r\n";
        writeBytes(Path(name), bytes);
    }
    std::filesystem::path root_;
};

// One run of the screen saver; ended by force when the test leaves it running.
class ScreenSaverProcess {
public:
    // Started in the executable's folder unless another current folder is given.
    ScreenSaverProcess(const std::wstring& executable, const std::wstring& arguments,
                       const std::wstring& currentFolder = L"") {
        std::wstring commandLine = L"\"" + executable + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        const std::wstring folder =
            currentFolder.empty() ? std::filesystem::path(executable).parent_path().wstring() : currentFolder;
        if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                            &startup, &process))
            throw std::runtime_error("cannot start the screen saver");
        CloseHandle(process.hThread);
        process_ = process.hProcess;
        processId_ = process.dwProcessId;
    }
    ~ScreenSaverProcess() {
        if (Running()) {
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, 10000);
        }
        CloseHandle(process_);
    }
    ScreenSaverProcess(const ScreenSaverProcess&) = delete;
    ScreenSaverProcess& operator=(const ScreenSaverProcess&) = delete;

    HANDLE Handle() const { return process_; }
    DWORD Id() const { return processId_; }
    bool Running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    // Waits for the end of the process; its exit code, or -1 when it still runs.
    long ExitCode(int seconds = 20) const {
        if (!waitFor([this] { return !Running(); }, seconds)) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<long>(code);
    }

    // The process's visible top-level window with this caption (and class, when
    // given), or nullptr.
    HWND FindTopLevel(const std::wstring& caption, const std::wstring& className = L"") const {
        struct Search {
            DWORD processId;
            const std::wstring* caption;
            const std::wstring* className;
            HWND found;
        } search{processId_, &caption, &className, nullptr};
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* s = reinterpret_cast<Search*>(parameter);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner != s->processId || !IsWindowVisible(window)) return TRUE;
                wchar_t text[256] = {}, name[256] = {};
                GetWindowTextW(window, text, 256);
                GetClassNameW(window, name, 256);
                if (*s->caption != text || (!s->className->empty() && *s->className != name)) return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Any top-level window of the process, visible or not, of this class.
    HWND FindClass(const std::wstring& className) const {
        struct Search {
            DWORD processId;
            const std::wstring* className;
            HWND found;
        } search{processId_, &className, nullptr};
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* s = reinterpret_cast<Search*>(parameter);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t name[256] = {};
                GetClassNameW(window, name, 256);
                if (owner != s->processId || *s->className != name) return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

private:
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
};

inline const std::wstring kSlideshowCaption = L"Tolvex Vol.1 スライドショウ";

// The shown slideshow window, once it is there.
inline HWND waitForSlideshow(const ScreenSaverProcess& process) {
    HWND window = nullptr;
    waitFor([&] { return (window = process.FindTopLevel(kSlideshowCaption, L"TolvexWindow")) != nullptr; });
    return window;
}

// The shown slideshow window once it is the foreground window and holds the
// keyboard focus: only then do keys and mouse movements reach it.
inline HWND waitForFocusedSlideshow(const ScreenSaverProcess& process) {
    HWND window = waitForSlideshow(process);
    if (!window) return nullptr;
    const bool focused = waitFor([&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetForegroundWindow() == window && GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) &&
               info.hwndFocus == window;
    });
    return focused ? window : nullptr;
}

// The text of a message box (its static control).
inline std::wstring messageBoxText(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
}

inline void pressOk(HWND box) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

inline void moveMouseTo(int x, int y) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Normalised 0..65535 coordinates that map back onto exactly this pixel.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    input.mi.dx = (x * 65536 + width - 1) / width;
    input.mi.dy = (y * 65536 + height - 1) / height;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

inline void pressKey(WORD key) {
    INPUT inputs[2]{};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = key;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof inputs[0]);
}

// A plain window of the test standing in for the display settings' preview area.
class HostWindow {
public:
    HostWindow(int left, int top, int width, int height) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TolvexE2eHost";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, L"TolvexE2eHost", L"host", WS_POPUP | WS_VISIBLE, left, top, width, height,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~HostWindow() { Destroy(); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    HWND Handle() const { return window_; }
    void Destroy() {
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
    }

private:
    HWND window_ = nullptr;
};

}  // namespace e2e
