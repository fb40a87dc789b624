#include "picture/HeifLibrary.h"

#include "base/SysUtils.h"
#include "base/Texts.h"

#include <mutex>
#include <string>

#include <windows.h>

namespace {

// The full path of libheif.dll in the program's own folder. Never a bare name: the
// search path (the current folder, PATH) could hand out a planted DLL.
std::wstring LibraryPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    return path.substr(0, slash + 1) + L"libheif.dll";
}

}  // namespace

// Loaded once, by the first reader that needs it, and never freed: pictures read
// with it may still be decoded. A failure is tried again with the next picture.
const HeifApi& HeifLibrary() {
    static std::mutex mutex;
    static HeifApi api{};
    static bool loaded = false;
    const std::lock_guard<std::mutex> lock(mutex);
    if (loaded) return api;
    const std::wstring path = LibraryPath();
    // The DLL's own imports (system DLLs only) are looked for from its folder.
    HMODULE module = path.empty() ? nullptr : LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) throw EInvalidGraphic(LoadStr(IDS_HEIF_LIBRARY_MISSING));
    HeifApi found{};
#define TOLVEX_HEIF_ADDRESS(name) \
    found.name = reinterpret_cast<decltype(found.name)>(reinterpret_cast<void*>(GetProcAddress(module, #name)));
    TOLVEX_HEIF_FUNCTIONS(TOLVEX_HEIF_ADDRESS)
#undef TOLVEX_HEIF_ADDRESS
    if (!HeifLibraryUsable(found)) {
        FreeLibrary(module);
        throw EInvalidGraphic(LoadStr(IDS_HEIF_LIBRARY_INCOMPATIBLE));
    }
    found.heif_init(nullptr);
    api = found;
    loaded = true;
    return api;
}
