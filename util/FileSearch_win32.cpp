// The FileSearch routines that read folders, over the Win32 directory search.
#include "util/FileSearch.h"

#include <windows.h>

#include "base/CodePage.h"
#include "base/Handles.h"

namespace {

// The DOS volume-label bit, which windows.h no longer names.
constexpr DWORD kVolumeLabelAttribute = 0x08;
constexpr DWORD kInvisibleAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | kVolumeLabelAttribute;

// How much a search reads of each entry: everything, or only what a listing uses
// (no short names, read in large blocks), which is quicker over a large folder.
enum class EntryDetail { Full, Listing };

// Calls visit(entry) for each entry matching the pattern, until it returns false or
// the entries run out. The search is closed on every path, an exception included.
template <typename Visit>
void forEachEntry(const std::string& pattern, Visit visit, EntryDetail detail = EntryDetail::Full) {
    WIN32_FIND_DATAW entry;
    const bool listing = detail == EntryDetail::Listing;
    FindHandle search(FindFirstFileExW(codepage::widen(pattern).c_str(), listing ? FindExInfoBasic : FindExInfoStandard,
                                       &entry, FindExSearchNameMatch, nullptr,
                                       listing ? FIND_FIRST_EX_LARGE_FETCH : 0));
    if (!search) return;
    do {
        if (!visit(entry)) return;
    } while (FindNextFileW(search.get(), &entry));
}

bool isDirectory(const WIN32_FIND_DATAW& entry) { return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// The path up to its last backslash or colon; that backslash is left off unless it is
// the first character or follows a colon or another backslash:
// C:\a\b -> C:\a, C:\a -> C:\, C:\ -> C:\, C: -> C:.
std::string parentPath(const std::string& path) {
    const size_t last = path.find_last_of("\\:");
    if (last == std::string::npos) return "";
    const bool keepBackslash = path[last] != '\\' || last == 0 || path[last - 1] == ':' || path[last - 1] == '\\';
    return path.substr(0, keepBackslash ? last + 1 : last);
}

}  // namespace

bool DirExists(const std::string& path) {
    std::string folder = path;
    DelLastDelimiter(folder);
    bool found = false;
    forEachEntry(folder + "\\*.*", [&found](const WIN32_FIND_DATAW& entry) {
        found = (entry.dwFileAttributes & kInvisibleAttributes) == 0;
        return !found;
    });
    return found;
}

std::string GetLongPath(const std::string& path) {
    const std::string parent = parentPath(path);
    // A root is its own parent and is never found by the search: it ends the recursion.
    if (!path.empty() && parent != path) {
        std::string storedName;
        forEachEntry(path, [&storedName](const WIN32_FIND_DATAW& entry) {
            storedName = codepage::narrow(entry.cFileName);
            return false;
        });
        if (!storedName.empty()) return GetLongPath(parent) + "\\" + storedName;
    }
    std::string unchanged = path;
    DelLastDelimiter(unchanged);
    return unchanged;
}

void ListFiles(TStringList& list, const std::string& folder, bool recurse) {
    std::string folderPart = folder;
    DelLastDelimiter(folderPart);
    folderPart += "\\";
    forEachEntry(
        folderPart + "*.*",
        [&](const WIN32_FIND_DATAW& entry) {
            if (!isDirectory(entry)) {
                list.Add(folderPart + codepage::narrow(entry.cFileName));
            } else if (recurse && entry.cFileName[0] != L'.') {
                ListFiles(list, folderPart + codepage::narrow(entry.cFileName), recurse);
            }
            return true;
        },
        EntryDetail::Listing);
}
