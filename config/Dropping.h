// Files and folders dropped from the shell on the settings dialog: what one dropped
// name adds to the picture list. Written against a file system interface, so the
// dialog runs it on the disk and the tests on a plain model of one. The interface:
//   std::string GetLongPath(const std::string&); bool DirExists(const std::string&);
//   void ListFiles(TStringList&, const std::string&, bool recurse).
#pragma once

#include "base/Classes.h"
#include "util/FileSearch.h"

#include <string>

namespace dropping {

// The shell's names are read into a buffer of this many characters, the terminating
// zero included: a longer name arrives cut to its first 255 characters.
constexpr int kNameBufferLength = 256;

// Appends what the dropped name adds, in order: the name is rewritten with the long
// names of its components; a folder adds each file directly inside it (in the order
// the file system lists them, subfolders not entered) that passes the filter, a file
// adds itself when it passes. Anything else adds nothing. The scratch list receives
// the folder's listing.
template <typename Files, typename Append>
void AppendDroppedName(Files& files, const std::string& name, const std::string& filter, TStringList& scratch,
                       Append append) {
    const std::string path = files.GetLongPath(name);
    if (files.DirExists(path)) {
        scratch.Clear();
        files.ListFiles(scratch, path, false);
        for (int i = 0; i < scratch.Count(); ++i)
            if (MatchExt(scratch[i], filter)) append(scratch[i]);
    } else if (MatchExt(path, filter)) {
        append(path);
    }
}

}  // namespace dropping
