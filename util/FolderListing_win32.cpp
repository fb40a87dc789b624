// Listing a folder tree on Windows, over the directory search in large blocks.
#include "util/FolderListing.h"

#include <windows.h>

#include <algorithm>

#include "base/CodePage.h"
#include "base/Handles.h"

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

struct Entry {
    std::wstring name;
    bool folder;
};

// The entries of one folder, "." and ".." and the folders not entered left out, or
// false when it cannot be read to its end.
bool readFolder(const std::string& folder, std::vector<Entry>& entries) {
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstFileExW(codepage::widen(folder + "\\*").c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    // A drive root without any entry has no "." either.
    if (!search) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!isFolder) {
            entries.push_back({found.cFileName, false});
            continue;
        }
        // "." and ".." too are names that are not entered.
        // The search gives a reparse point's tag in dwReserved0.
        if (!EntersFolder(found.dwFileAttributes, found.dwReserved0, codepage::narrow(found.cFileName))) continue;
        entries.push_back({found.cFileName, true});
    } while (FindNextFileW(search.get(), &found));
    return GetLastError() == ERROR_NO_MORE_FILES;
}

void listFolder(const std::string& folder, const NameFilter& keep, const std::atomic<bool>& stop, TreeListing& listing,
                const ListingProgress& progress) {
    std::vector<Entry> entries;
    if (!readFolder(folder, entries)) {
        listing.unreadFolders.push_back(folder);
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return compareWide(a.name, b.name) < 0; });
    for (const Entry& entry : entries) {
        if (stop.load(std::memory_order_relaxed)) return;
        const std::string name = codepage::narrow(entry.name);
        if (!entry.folder) {
            if (keep(name)) listing.paths.push_back(folder + "\\" + name);
        } else {
            listFolder(folder + "\\" + name, keep, stop, listing, progress);
        }
    }
    // What is listed so far is the start of the whole listing, in its order.
    if (progress) progress(listing);
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
    return compareWide(codepage::widen(std::string(a)), codepage::widen(std::string(b)));
}

bool ListTree(const std::string& folder, const NameFilter& keep, const std::atomic<bool>& stop, TreeListing& listing,
              const ListingProgress& progress) {
    std::string root = folder;
    // "C:\" lists as "C:"; a share "\\server\photos\" as "\\server\photos".
    while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
    listFolder(root, keep, stop, listing, progress);
    if (!listing.unreadFolders.empty() && listing.unreadFolders.front() == root) return false;
    return !stop.load();
}

}  // namespace folders
