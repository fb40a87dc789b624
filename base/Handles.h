// Owners of Win32 handles: each handle is closed by its owner's destructor.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

struct FileHandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
struct FindHandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
};
struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};

// A handle owner whose empty value is INVALID_HANDLE_VALUE (files, searches).
template <typename Closer>
class InvalidValueHandle {
public:
    explicit InvalidValueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~InvalidValueHandle() { Closer()(handle_); }
    InvalidValueHandle(const InvalidValueHandle&) = delete;
    InvalidValueHandle& operator=(const InvalidValueHandle&) = delete;
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

using FileHandle = InvalidValueHandle<FileHandleCloser>;
using FindHandle = InvalidValueHandle<FindHandleCloser>;
using GdiObject = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, GdiObjectDeleter>;
