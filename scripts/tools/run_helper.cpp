// run_helper.exe: what scripts/run.sh needs done from inside Windows (Wine) to show
// Tolvex.scr as a user sees it. Each command prints its results as UTF-8 lines:
//
//   preview PROGRAM    a host window of the display settings' preview size, with
//                      "PROGRAM /p <handle>" started in it; prints
//                      "window <frame> <left> <top> <width> <height>" (the frame holding
//                      the host, screen pixels) and "preview ..." (the screen saver's
//                      window inside the host) once the preview shows.
//                      Closing the frame destroys the host, which ends the preview;
//                      the exit code is then the preview's.
//   start PROGRAM ARG  starts the program, prints the "window" line of its first visible
//                      captioned window once that has painted, and exits with the
//                      program's exit code when it ends.
//   click WINDOW TEXT  clicks the button captioned TEXT inside the window.
//   close WINDOW       asks the window to close, as its close box does.
//   list FOLDER        the files that dropping FOLDER on the settings dialog appends,
//                      one path a line, in the same order.
#include "base/CodePage.h"
#include "config/Dropping.h"
#include "picture/PictureKinds.h"
#include "util/FileSearch.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The preview area of the display settings dialog, in pixels.
constexpr int kPreviewWidth = 152;
constexpr int kPreviewHeight = 112;
// The frame's margin around the preview area, wide enough for the frame's caption.
constexpr int kFrameMargin = 24;
// How long a program may take to show its window.
constexpr auto kShowDeadline = std::chrono::seconds(60);
// How long the preview may take to end once its host is gone.
constexpr DWORD kEndDeadlineMs = 20000;

void printLine(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const std::string& message) {
    const std::string line = "run_helper: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 2;
}

std::string handleText(HWND window) { return std::to_string(reinterpret_cast<uintptr_t>(window)); }

HWND handleFrom(const std::wstring& text) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(text.c_str(), nullptr, 10)));
}

void printWindow(HWND window, const char* kind = "window") {
    RECT rect{};
    GetWindowRect(window, &rect);
    printLine(kind + (" " + handleText(window)) + " " + std::to_string(rect.left) + " " + std::to_string(rect.top) +
              " " + std::to_string(rect.right - rect.left) + " " + std::to_string(rect.bottom - rect.top));
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Process = std::unique_ptr<void, HandleCloser>;

// Starts the program from its own folder, where it keeps its files.
Process startProgram(const std::wstring& program, const std::wstring& arguments) {
    std::wstring commandLine = quoted(program) + L" " + arguments;
    std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return Process(info.hProcess);
}

DWORD exitCodeOf(HANDLE process) {
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    return code;
}

// Runs this thread's messages until the condition holds, the process ends or the
// deadline passes; true when the condition holds.
bool waitWhileRunning(HANDLE process, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kShowDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (MsgWaitForMultipleObjects(1, &process, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) return condition();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

bool painted(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE)) return false;
    BOOL allPainted = TRUE;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM parameter) -> BOOL {
            if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE))
                *reinterpret_cast<BOOL*>(parameter) = FALSE;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&allPainted));
    return allPainted != FALSE;
}

// Waits until the window and its children have nothing left to paint, checked after
// round trips through the window's message loop, so that what was asked of it
// before (showing its controls) has been done.
void letItPaint(HWND window) {
    const auto deadline = std::chrono::steady_clock::now() + kShowDeadline;
    DWORD_PTR ignored = 0;
    int calm = 0;
    while (calm < 3 && std::chrono::steady_clock::now() < deadline) {
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
        calm = painted(window) ? calm + 1 : 0;
        Sleep(20);
    }
}

// The process's first visible top-level window with a caption bar: the settings
// dialog, or a message box.
HWND captionedWindowOf(DWORD processId) {
    struct Search {
        DWORD processId;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != s->processId || !IsWindowVisible(window)) return TRUE;
            if ((GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int startAndWatch(const std::wstring& program, const std::wstring& arguments) {
    Process process = startProgram(program, arguments);
    if (!process) return fail("cannot start " + codepage::narrow(program));
    const DWORD processId = GetProcessId(process.get());
    HWND window = nullptr;
    if (!waitWhileRunning(process.get(), [&] { return (window = captionedWindowOf(processId)) != nullptr; })) {
        if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
            return fail("the program ended before it showed a window, exit code " +
                        std::to_string(exitCodeOf(process.get())));
        TerminateProcess(process.get(), 99);
        return fail("no window was shown; stopped the program");
    }
    letItPaint(window);
    printWindow(window);
    WaitForSingleObject(process.get(), INFINITE);
    return static_cast<int>(exitCodeOf(process.get()));
}

// The preview's host: a child window of the preview's size inside a framed window, as
// the display settings dialog holds its preview area. Closing the frame destroys the
// host, and with it the screen saver's window inside.
LRESULT CALLBACK frameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createFrame() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW frameClass{};
    frameClass.lpfnWndProc = frameProcedure;
    frameClass.hInstance = instance;
    frameClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    frameClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    frameClass.lpszClassName = L"TolvexPreviewFrame";
    RegisterClassW(&frameClass);
    WNDCLASSW hostClass{};
    hostClass.lpfnWndProc = DefWindowProcW;
    hostClass.hInstance = instance;
    hostClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    hostClass.lpszClassName = L"TolvexPreviewHost";
    RegisterClassW(&hostClass);

    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    RECT rect{0, 0, kPreviewWidth + 2 * kFrameMargin, kPreviewHeight + 2 * kFrameMargin};
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HWND frame = CreateWindowExW(
        0, L"TolvexPreviewFrame", L"Tolvex プレビュー", style, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
        (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr, instance, nullptr);
    if (!frame) return nullptr;
    CreateWindowExW(0, L"TolvexPreviewHost", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, kFrameMargin, kFrameMargin,
                    kPreviewWidth, kPreviewHeight, frame, nullptr, instance, nullptr);
    ShowWindow(frame, SW_SHOWNORMAL);
    UpdateWindow(frame);
    return frame;
}

int preview(const std::wstring& program) {
    HWND frame = createFrame();
    if (!frame) return fail("cannot create the preview's host window");
    HWND host = GetWindow(frame, GW_CHILD);
    Process process = startProgram(program, L"/p " + std::to_wstring(reinterpret_cast<uintptr_t>(host)));
    if (!process) {
        DestroyWindow(frame);
        return fail("cannot start " + codepage::narrow(program));
    }
    HWND shown = nullptr;
    if (!waitWhileRunning(process.get(), [&] {
            shown = FindWindowExW(host, nullptr, nullptr, nullptr);
            return shown && IsWindowVisible(shown);
        })) {
        DestroyWindow(frame);
        if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
            return fail("the preview ended before it showed, exit code " + std::to_string(exitCodeOf(process.get())));
        TerminateProcess(process.get(), 99);
        return fail("the preview did not show in its host; stopped it");
    }
    letItPaint(shown);
    printWindow(frame);
    printWindow(shown, "preview");

    // Until the frame is closed; a preview that ends on its own takes the frame along.
    HANDLE running = process.get();
    DWORD watched = 1;
    for (bool frameOpen = true; frameOpen;) {
        if (MsgWaitForMultipleObjects(watched, &running, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 && watched) {
            watched = 0;
            DestroyWindow(frame);
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) frameOpen = false;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (WaitForSingleObject(process.get(), kEndDeadlineMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 99);
        return fail("the preview went on after its host was closed; stopped it");
    }
    return static_cast<int>(exitCodeOf(process.get()));
}

HWND buttonWithText(HWND parent, const std::wstring& text) {
    struct Search {
        const std::wstring* text;
        HWND found;
    } search{&text, nullptr};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            wchar_t caption[256] = {};
            GetWindowTextW(window, caption, 256);
            if (*s->text != caption) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int click(HWND window, const std::wstring& text) {
    if (!IsWindow(window)) return fail("no window " + handleText(window));
    HWND button = buttonWithText(window, text);
    if (!button) return fail("no button \"" + codepage::narrow(text) + "\" in window " + handleText(window));
    PostMessageW(button, BM_CLICK, 0, 0);
    return 0;
}

int close(HWND window) {
    if (!IsWindow(window)) return fail("no window " + handleText(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

// The file search routines on the disk, as the settings dialog uses them.
struct DiskFiles {
    std::string GetLongPath(const std::string& path) { return ::GetLongPath(path); }
    bool DirExists(const std::string& path) { return ::DirExists(path); }
    void ListFiles(TStringList& list, const std::string& folder, bool recurse) { ::ListFiles(list, folder, recurse); }
};

int list(const std::wstring& folder) {
    DiskFiles files;
    TStringList scratch;
    const std::string name = codepage::narrow(folder);
    if (!DirExists(name)) return fail(name + " is not a folder");
    dropping::AppendDroppedName(files, name, PicturePatterns(), scratch,
                                [](const std::string& path) { printLine(path); });
    return 0;
}

int usage() {
    return fail(
        "usage: run_helper preview PROGRAM | start PROGRAM ARGUMENTS | click WINDOW TEXT | close WINDOW | list FOLDER");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    if (arguments.empty()) return usage();
    const std::wstring& command = arguments[0];
    if (command == L"preview" && arguments.size() == 2) return preview(arguments[1]);
    if (command == L"start" && arguments.size() >= 2) {
        std::wstring rest;
        for (size_t i = 2; i < arguments.size(); ++i) rest += (i > 2 ? L" " : L"") + quoted(arguments[i]);
        return startAndWatch(arguments[1], rest);
    }
    if (command == L"click" && arguments.size() == 3) return click(handleFrom(arguments[1]), arguments[2]);
    if (command == L"close" && arguments.size() == 2) return close(handleFrom(arguments[1]));
    if (command == L"list" && arguments.size() == 2) return list(arguments[1]);
    return usage();
}
