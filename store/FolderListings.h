// What the folder entries of a group held when they were last listed, kept in a file
// per group beside the settings file ("TOLVEX0.FLD" for slot 0), so that a run starts
// with them at once while its own listing goes on.
//
// The file is UTF-8 text, lines ending CR LF:
//     Tolvex folder listing 1
// then one record per folder entry: a header line
//     folder <count> <check>
// the entry's line as the group file holds it, and `count` lines, each a file's path
// after the entry's folder. check is 16 hexadecimal digits, the FNV-1a hash of the
// entry line and the path lines, each with its LF. A record that does not check
// serves nothing (the folder is then listed as if new), nor does a file that is not
// one of ours.
#pragma once

#include "base/Classes.h"

#include <map>
#include <string>
#include <vector>

namespace store {

inline constexpr const char* kFolderListingFirstLine = "Tolvex folder listing 1";

// The base path, the slot digit and ".FLD", upper-cased plainly as the group files are.
std::string FolderListingPath(const std::string& basePath, int slot);

// For each folder entry, the full paths of its files in their order.
using FolderListings = std::map<std::string, std::vector<std::string>>;

FolderListings ParseFolderListings(const std::string& bytes);
std::string FormatFolderListings(const FolderListings& listings);
// A missing or unreadable file gives no listings. Never raises.
FolderListings ReadFolderListingFile(const std::string& path);
// Writes the file whole through a new file moved over the old one; raises
// EFCreateError and leaves the old file when it cannot.
void WriteFolderListingFile(const std::string& path, const FolderListings& listings);

// A list entry is a folder entry when it ends with a backslash (or, natively, a
// slash): it stands for every picture file in that folder and its subfolders.
// Versions that know no folder entries find no file of that name and pass over it.
bool IsFolderEntry(const std::string& entry);
// The entry of a folder: its path with one delimiter at its end (a backslash for a
// path with a drive or a backslash, else a slash). A drive given as
// "C:" (as the long-name expansion gives a root) becomes "C:\" again.
std::string FolderEntryOf(const std::string& folder);

// Whether any entry of the list is a folder entry.
bool HasFolderEntries(const TStringList& entries);
// The list a run shows: each folder entry replaced, in its place, by the files of
// its listing (none while it has no listing); every other entry as it is.
TStringList ExpandFolderEntries(const TStringList& entries, const FolderListings& listings);
// The same, taking the listings' paths instead of copying them.
TStringList ExpandFolderEntries(const TStringList& entries, FolderListings&& listings);

}  // namespace store
