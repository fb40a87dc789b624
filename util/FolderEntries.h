// One folder as the platform's directory search gives it, for the listing of a tree
// (util/FolderListing.cpp), which sorts nothing itself and recurses the same way on
// every platform.
#pragma once

#include <string>
#include <vector>

namespace folders {

struct FolderEntry {
    std::string name;  // UTF-8
    bool folder;
};

// The files of the folder and the subfolders the listing enters, in CompareNames
// order ("." and "..", hidden or system folders, names EntersFolderNamed refuses and
// links to folders left out), or false when the folder cannot be read to its end.
bool ReadFolderEntries(const std::string& folder, std::vector<FolderEntry>& entries);

}  // namespace folders
