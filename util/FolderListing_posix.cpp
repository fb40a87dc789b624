// Listing a folder tree natively, over the POSIX directory calls.
#include "util/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace folders {

int CompareNames(std::string_view a, std::string_view b) { return ComparePortableNames(a, b); }

namespace {

struct Entry {
    std::string name;
    bool folder;
};

// The entries of one folder, "." and ".." left out, or false when it cannot be read.
// A link counts as what it leads to when that is a file, and is passed over otherwise.
bool readFolder(const std::string& folder, std::vector<Entry>& entries) {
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
        if (type == DT_DIR)
            entries.push_back({name, true});
        else if (type == DT_REG)
            entries.push_back({name, false});
    }
    closedir(directory);
    return complete;
}

void listFolder(const std::string& folder, const NameFilter& keep, const std::atomic<bool>& stop, TreeListing& listing,
                const ListingProgress& progress) {
    std::vector<Entry> entries;
    if (!readFolder(folder, entries)) {
        listing.unreadFolders.push_back(folder);
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return CompareNames(a.name, b.name) < 0; });
    for (const Entry& entry : entries) {
        if (stop.load(std::memory_order_relaxed)) return;
        if (!entry.folder) {
            if (keep(entry.name)) listing.paths.push_back(folder + "/" + entry.name);
        } else if (EntersFolderNamed(entry.name)) {
            listFolder(folder + "/" + entry.name, keep, stop, listing, progress);
        }
    }
    // What is listed so far is the start of the whole listing, in its order.
    if (progress) progress(listing);
}

}  // namespace

bool ListTree(const std::string& folder, const NameFilter& keep, const std::atomic<bool>& stop, TreeListing& listing,
              const ListingProgress& progress) {
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    listFolder(root, keep, stop, listing, progress);
    if (!listing.unreadFolders.empty() && listing.unreadFolders.front() == root) return false;
    return !stop.load();
}

}  // namespace folders
