// The positions file "TOLVEX.POS" beside the settings file: where the full-screen
// slideshow of each group got to, for the next run that continues or shuffles.
//
// It is plain ASCII text (so the same bytes in any ANSI code page), lines ending CR LF:
//     Tolvex positions 1
// then one record per group, a header line
//     group <slot> <entries> <last> <last path's fingerprint> <waiting> <check>
// slot a hexadecimal digit, entries the list's length, last the entry shown last (-1
// none), the fingerprint 16 hexadecimal digits, waiting the number of entries still to
// come in a shuffled round (-1: no round kept), check 16 hexadecimal digits, the FNV-1a
// hash of the header before it and of the data lines. With a round, data lines follow:
// 64 entries a line, each entry its fingerprint in 11 digits of 64 and its rank in the
// round in as many digits of 64 as the waiting count needs (0: shown already, k: the
// k-th still to come). Digits of 64 are A-Z a-z 0-9 - _, most significant first.
//
// A file that is missing, damaged, foreign or of a later version, and any record that
// does not check, serve nothing; the run then starts as if new and the next write
// replaces them.
#pragma once

#include "store/PictureOrder.h"

#include <map>
#include <string>

namespace store {

inline constexpr const char* kPositionFileFirstLine = "Tolvex positions 1";

// The base path and ".POS", upper-cased plainly as the group files are.
std::string PositionFilePath(const std::string& basePath);

// The places read from a file, by slot.
using GroupPlaces = std::map<int, GroupPlace>;

// The records of the file's bytes that check; nothing for a file that is not one of ours.
GroupPlaces ParsePositions(const std::string& bytes);
std::string FormatPositions(const GroupPlaces& places);

// Reads the file; a missing or unreadable file gives no places. Never raises.
GroupPlaces ReadPositionFile(const std::string& path);
// Writes the file whole through a new file moved over the old one; raises
// EFCreateError "ファイル %s を作成できません" and leaves the old file then.
void WritePositionFile(const std::string& path, const GroupPlaces& places);

}  // namespace store
