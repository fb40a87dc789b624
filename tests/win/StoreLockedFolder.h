// A folder that nobody can write, not even an administrator: the bench runs as the
// Unix superuser, whom Windows attributes and Unix permissions do not stop, so the
// folder is made immutable with the Unix tool chattr, started through Wine.
#pragma once

#include "base/CodePage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

class StoreLockedFolder {
public:
    // Locks the folder at the path (UTF-8); the destructor unlocks it.
    explicit StoreLockedFolder(std::string path) : path_(std::move(path)) { locked_ = lock(); }
    ~StoreLockedFolder() {
        if (chattr("-i") && waitUntilWritable(true)) removeStrandedProbes();
    }
    StoreLockedFolder(const StoreLockedFolder&) = delete;
    StoreLockedFolder& operator=(const StoreLockedFolder&) = delete;

    bool locked() const { return locked_; }

private:
    // Starts chattr with the flag on the folder's Unix path. Wine gives no handle to
    // wait on for a Unix process: the callers poll for its effect.
    bool chattr(const char* flag) const {
        using UnixName = char*(CDECL*)(const wchar_t*);
        const auto unixName = reinterpret_cast<UnixName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (!unixName) return false;
        char* name = unixName(codepage::widen(path_).c_str());
        if (!name) return false;
        std::wstring command = L"chattr " + codepage::widen(flag) + L" " + codepage::widen(name);
        HeapFree(GetProcessHeap(), 0, name);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(L"Z:\\usr\\bin\\chattr", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            return false;
        if (process.hThread) CloseHandle(process.hThread);
        if (process.hProcess) CloseHandle(process.hProcess);
        return true;
    }

    // A probe still open when the lock lands cannot be deleted and stays in the
    // folder: the folder is then unlocked, cleared of it and locked again.
    bool lock() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!chattr("+i") || !waitUntilWritable(false)) return false;
            if (!removeStrandedProbes()) return true;
            if (!chattr("-i") || !waitUntilWritable(true)) return false;
            removeStrandedProbes();
        }
        return false;
    }

    // Polls, with a generous deadline, until a new file can (or cannot) be made in
    // the folder; true when that state was reached. Each probe has a name of its
    // own, so one left behind never stands in the way of the next.
    bool waitUntilWritable(bool writable) {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const std::wstring probe = probePrefix() + std::to_wstring(++probes_);
            const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            const bool created = file != INVALID_HANDLE_VALUE;
            if (created) CloseHandle(file);
            if (created == writable) return true;
            Sleep(20);
        }
        return false;
    }

    // Deletes the probes left in the folder; true when there were any.
    bool removeStrandedProbes() const {
        bool found = false;
        for (unsigned number = 1; number <= probes_; ++number) {
            const std::wstring probe = probePrefix() + std::to_wstring(number);
            if (GetFileAttributesW(probe.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
            found = true;
            DeleteFileW(probe.c_str());
        }
        return found;
    }

    std::wstring probePrefix() const { return codepage::widen(path_) + L"\\~lock-probe-"; }

    std::string path_;
    unsigned probes_ = 0;
    bool locked_ = false;
};
