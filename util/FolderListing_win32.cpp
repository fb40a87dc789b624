// One folder of a tree being listed, on Windows: the directory search in large blocks.
#include "util/FolderListing.h"

#include <windows.h>

#include <algorithm>

#include "base/CodePage.h"
#include "base/Handles.h"
#include "util/FolderEntries.h"

namespace folders {

namespace {

int compareWide(const std::wstring& a, const std::wstring& b) {
    const int order =
        CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE | SORT_DIGITSASNUMBERS, a.c_str(),
                        static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), nullptr, nullptr, 0);
    if (order == CSTR_LESS_THAN) return -1;
    if (order == CSTR_GREATER_THAN) return 1;
    // Equal to the user's eye: the code units decide, so the order is total.
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
    return compareWide(codepage::widen(std::string(a)), codepage::widen(std::string(b)));
}

// The search gives the names as wide text: they are sorted as such, then narrowed.
bool ReadFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries) {
    struct Found {
        std::wstring name;
        bool folder;
    };
    std::vector<Found> found;
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileExW(codepage::widen(folder + "\\*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    // A drive root without any entry has no "." either.
    if (!search) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // "." and ".." too are names that are not entered. The search gives a reparse
        // point's tag in dwReserved0.
        if (isFolder && !EntersFolder(data.dwFileAttributes, data.dwReserved0, codepage::narrow(data.cFileName)))
            continue;
        found.push_back({data.cFileName, isFolder});
    } while (FindNextFileW(search.get(), &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) return false;
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return compareWide(a.name, b.name) < 0; });
    entries.reserve(found.size());
    for (const Found& entry : found) entries.push_back({codepage::narrow(entry.name), entry.folder});
    return true;
}

}  // namespace folders
