// Files and folders dropped from the shell on the settings dialog: what one dropped
// name adds to the picture list. Written against a file system interface, so the
// dialog runs it on the disk and the tests on a plain model of one. The interface:
//   std::string GetLongPath(const std::string&); bool DirExists(const std::string&);
//   void ListFiles(TStringList&, const std::string&, bool recurse).
#pragma once

#include "base/Classes.h"
#include "store/FolderListings.h"
#include "util/FileSearch.h"

#include <string>

namespace dropping {

// The shell's names are read into a buffer of this many characters, the terminating
// zero included: a longer name arrives cut to its first 255 characters.
constexpr int kNameBufferLength = 256;

// What a dropped folder adds ("File"/"FolderEntries"): the picture files directly
// inside it, or one folder entry that stands for its whole tree from then on.
enum class FolderDrop { Pictures, Entry };

// Appends what the dropped name adds, in order: the name is rewritten with the long
// names of its components; a folder adds each file directly inside it (in the order
// the file system lists them, subfolders not entered) that passes the filter, or with
// FolderDrop::Entry its folder entry (the path and a backslash; a root stays "C:\"),
// a file adds itself when it passes. Anything else adds nothing. The scratch list
// receives the folder's listing.
template <typename Files, typename Append>
void AppendDroppedName(Files& files, const std::string& name, const std::string& filter, TStringList& scratch,
                       Append append, FolderDrop folderDrop = FolderDrop::Pictures) {
    const std::string path = files.GetLongPath(name);
    if (!files.DirExists(path)) {
        if (MatchExt(path, filter)) append(path);
    } else if (folderDrop == FolderDrop::Entry) {
        append(store::FolderEntryOf(path));
    } else {
        scratch.Clear();
        files.ListFiles(scratch, path, false);
        for (int i = 0; i < scratch.Count(); ++i)
            if (MatchExt(scratch[i], filter)) append(scratch[i]);
    }
}

}  // namespace dropping
