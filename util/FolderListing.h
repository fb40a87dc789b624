// Listing a folder tree for the folder entries of a picture list: the order Explorer
// gives names, the folders entered, and the listing itself. Paths are UTF-8.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace folders {

// The delimiter the listing puts between a folder and its entries: the backslash on
// Windows, the slash natively.
char PathDelimiter();

// Names compared as Explorer orders them, portably: letters ignoring case, runs of
// digits by their value ("IMG_2" before "IMG_10"), katakana and hiragana of one sound
// together, "-" and "'" weighed only when all else is equal; names that are still
// equal are ordered by their bytes, so the order is total. Negative, 0 or positive.
int ComparePortableNames(std::string_view a, std::string_view b);
// The platform's comparison: CompareStringEx with SORT_DIGITSASNUMBERS on Windows,
// ComparePortableNames natively.
int CompareNames(std::string_view a, std::string_view b);
// Paths ordered folder by folder, each level's names by CompareNames.
bool PathBefore(std::string_view a, std::string_view b);

// Whether the listing enters a subfolder of this name: not when it begins with "."
// or "@" (thumbnail and metadata folders of NAS systems, such as "@eaDir").
bool EntersFolderNamed(std::string_view name);
// The same for a folder the Windows directory search gives with its attributes and,
// for a reparse point (0x400), its tag: not when hidden (0x2) or system (0x4), nor
// when it stands for another folder, as a junction or a symbolic link does (a tag
// with the name-surrogate bit, 0x20000000), which could lead back up the tree.
// Other reparse points, such as the folders of cloud files, are entered.
bool EntersFolder(uint32_t attributes, uint32_t reparseTag, std::string_view name);

// Which files a listing keeps, by name.
using NameFilter = std::function<bool(const std::string& name)>;

struct TreeListing {
    std::vector<std::string> paths;  // the files kept, in PathBefore order
    // Subfolders met that could not be listed (a lost connection, no access): what
    // they held before is not known to be gone.
    std::vector<std::string> unreadFolders;
};

// Lists every file the filter keeps in the folder and, depth first, in its
// subfolders, except hidden or system folders, folders EntersFolderNamed refuses,
// and links to folders (junctions, symbolic links), so that no loop can form. False
// when the folder itself cannot be listed, or `stop` was raised (checked between two
// folders): the listing is then incomplete.
// `progress`, when given, is told the listing so far after each folder.
using ListingProgress = std::function<void(const TreeListing& soFar)>;
bool ListTree(const std::string& folder, const NameFilter& keep, const std::atomic<bool>& stop, TreeListing& listing,
              const ListingProgress& progress = {});

}  // namespace folders
