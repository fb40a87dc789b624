// One folder of a tree being listed, natively: the POSIX directory calls.
#include "util/FolderEntries.h"
#include "util/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace folders {

int CompareNames(std::string_view a, std::string_view b) { return ComparePortableNames(a, b); }

// The entries of one folder, "." and ".." left out. A link counts as what it leads
// to when that is a file, and is passed over otherwise.
bool ReadFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries) {
    DIR* directory = opendir(folder.c_str());
    if (!directory) return false;
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory);
        if (!entry) {
            complete = errno == 0;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat status;
            const std::string path = folder + "/" + name;
            if (type == DT_UNKNOWN && lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) type = DT_LNK;
            if (stat(path.c_str(), &status) != 0) continue;
            if (S_ISREG(status.st_mode))
                type = DT_REG;
            else if (S_ISDIR(status.st_mode) && type == DT_UNKNOWN)
                type = DT_DIR;
            else
                continue;
        }
        if (type == DT_DIR && EntersFolderNamed(name))
            entries.push_back({name, true});
        else if (type == DT_REG)
            entries.push_back({name, false});
    }
    closedir(directory);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return CompareNames(a.name, b.name) < 0; });
    return complete;
}

}  // namespace folders
