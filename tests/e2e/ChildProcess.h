// Running Tolvex.scr for a test: the child process, ended at the end of the test if
// it is still running, and finding its windows.
#pragma once

#include "base/CodePage.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

// Starts a program and looks at it from outside. The constructor launches the command line and
// keeps the process and thread handles, which the destructor closes after ending a process that
// still runs. Check Started first: after a failed launch the process information holds no process
// for Id, Ended or ExitCode to ask about. The free functions find windows by their exact text, and
// poll repeats a check until it holds or time runs out.
class ChildProcess {
public:
    explicit ChildProcess(const std::wstring& commandLine) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write into the command line buffer, so it gets a copy of its own.
        std::wstring line = commandLine;
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_);
    }
    ~ChildProcess() {
        if (!started_) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 99);
            // TerminateProcess only requests the end; the wait, ten seconds at most, lets the
            // process go before the test continues.
            WaitForSingleObject(info_.hProcess, 10000);
        }
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started_ != FALSE; }
    DWORD Id() const { return info_.dwProcessId; }
    bool Ended() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0; }
    // While the process runs this gives STILL_ACTIVE (259), so wait for Ended first.
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION info_{};
    BOOL started_ = FALSE;
};

// A window looked for by its owner process (0: any) and its text.
struct WindowSearch {
    DWORD process;
    std::wstring caption;
    HWND found = nullptr;
};

inline HWND visibleWindowOf(DWORD process, const std::string& caption) {
    WindowSearch search{process, codepage::widen(caption)};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<WindowSearch*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // Room for 127 characters and the terminator; a longer caption is cut and cannot
            // match.
            wchar_t text[128] = {};
            GetWindowTextW(window, text, 128);
            if (owner == s->process && IsWindowVisible(window) && s->caption == text) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline HWND descendantWithText(HWND parent, const std::string& text) {
    WindowSearch search{0, codepage::widen(text)};
    // Also visits children of children, so nested controls are found.
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<WindowSearch*>(parameter);
            wchar_t caption[128] = {};
            GetWindowTextW(window, caption, 128);
            if (s->caption == caption) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline bool poll(const std::function<bool()>& condition, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Wakes early when a message arrives, otherwise after 50 ms; the message itself stays in
        // the queue.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

inline std::string besideThisProgram(const std::string& name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // Keeps the trailing backslash, so the name can be appended directly.
    folder.resize(folder.find_last_of(L'\\') + 1);
    return codepage::narrow(folder) + name;
}
