// Path and folder routines used when files and folders are dropped on the settings
// dialog: long-name expansion, the folder test, the listing of a folder's files and
// the picture-name test. Paths are UTF-8, with the backslash as path delimiter and the
// colon as drive delimiter. The routines keep no state and report no error.
#pragma once

#include <string>

#include "base/Classes.h"

// True when the path names a folder: the folder's listing ("path\*.*") holds at least
// one entry that is neither hidden, system nor a volume label. An empty folder passes
// through its "." and ".." entries; a drive root only with a visible entry. One
// trailing backslash is ignored; a bare drive such as "C:" stands for its root.
bool DirExists(const std::string& path);

// The 1-based byte position of the first occurrence of sub in s that begins on a
// character boundary, or 0 when there is none or either string is empty. With
// ignoreCase both are upper-cased first (AnsiUpperCase) and the position is in the
// upper-cased s. Callers rely only on whether the result is 0.
int PosText(const std::string& sub, const std::string& s, bool ignoreCase);

// The path rebuilt from the stored long name of each component: a short name or a
// name in another case comes back as the file system stores it, while the drive keeps
// its letter as given ("c:\PROGRA~1\A.JPG" gives "c:\Program Files\a.jpg"; a root
// "C:\" gives "C:"). A path that is not found, an existing folder given with a trailing
// backslash included, comes back as given, less one trailing backslash.
std::string GetLongPath(const std::string& path);

// Removes one trailing backslash, if there is one.
void DelLastDelimiter(std::string& path);

// Appends each file of the folder, as "folder\name", in the order the file system
// delivers them; hidden and system files too. With recurse, a subfolder whose name
// does not begin with a dot is listed at the place where it is met (depth first).
// A folder that cannot be listed leaves the list unchanged.
void ListFiles(TStringList& list, const std::string& folder, bool recurse);

// True when the file name has an extension (after its last dot, which must follow the
// last backslash and colon) of at least one character that occurs anywhere in the
// pattern string, ignoring case: with "*.bmp;*.jpg;*.jpeg", JPG and jpeg pass but so
// do jp and peg; gif and jpgx fail.
bool MatchExt(const std::string& fileName, const std::string& patterns);
