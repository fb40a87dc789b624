// The picture group store: up to 16 named picture lists, each in a group file beside
// the executable (base path, slot digit 0 to F, ".GRD"), the settings dialog's group
// directory, and the take-over of lists kept by older versions into slot 0.
//
// The operations take the lists they work on; the windows pass their own:
//   selectorNames  the names of GrpCBox, in its order
//   groupMap       FGroupMap: one "name=path" entry per group
//   pictures       the entries of BmpListBox, or FPictureList in the slideshow
// Out-parameters are changed in place step by step, so when a step raises, the lists
// hold what the steps before it made (copy them to the controls on every path).
// Failures raise the platform's errors (EFOpenError, EFCreateError, EInOutError,
// EStringListError); nothing is caught here.
//
// Settings dialog:
//   creation      store::ResolveDialogGroups(basePath, ini, name, count, names, *FGroupMap, list, index);
//   switch        store::SavePictureList(*FGroupMap, shownName, list);
//                 store::LoadPictureList(*FGroupMap, chosenName, list);
//   group dialog  store::CreateGroup(basePath, *FGroupMap, name);
//                 store::RenameGroup(*FGroupMap, oldName, newName);  (line 1 of its file too)
//                 store::DeleteGroup(*FGroupMap, name);
// Slideshow:
//   creation      store::ResolveSlideshowList(basePath, ini, groupName, FFileCount, *FPictureList);
#pragma once

#include "base/Classes.h"
#include "base/IniFiles.h"
#include "base/SysUtils.h"

#include <string>

namespace store {

constexpr int kGroupSlots = 16;
// The name the take-over gives the group it writes into slot 0: "標準", or in
// English "Default".
const std::string& StandardGroupName();

// A group name holding "=" cannot be told apart from the path in the directory.
class EGroupNameError : public Exception {
    using Exception::Exception;
};

// Slot paths: the base path, the slot digit ("0" to "9", "A" to "F") and ".GRD",
// upper-cased plainly (letters a to z only) or in the user's locale.
std::string GroupFilePath(const std::string& basePath, int slot);
std::string GroupFilePathLocale(const std::string& basePath, int slot);
// The legacy list file: the base path and ".LST", upper-cased the same two ways.
std::string LegacyListPath(const std::string& basePath);
std::string LegacyListPathLocale(const std::string& basePath);

// A group file is in the ANSI code page when it holds every line, as older versions
// wrote it, and otherwise in UTF-8 behind the byte-order mark (codepage::kUtf8Mark);
// both readers take either form. A file without a line (empty, or starting with a
// NUL, behind the mark or not, as the mark alone) has no name line to drop: the
// list readers raise EStringListError for it.
//
// The name reader: line 1 of a group file, the bytes up to the first CR or 0x1A or
// the end (a LF alone does not end it). Raises EInOutError with the system's error
// code when the file cannot be opened or read.
std::string ReadGroupName(const std::string& path);

// The index of the first name equal to the text ignoring case, or -1.
int FindSelectorEntry(const TStringList& selectorNames, const std::string& text);

// Empties selectorNames (leaving GrpCBox without a selection), then for each slot in
// order whose file exists adds its name to selectorNames and "name=path" to
// groupMap. groupMap is not emptied.
void ReadGroups(const std::string& basePath, TStringList& selectorNames, TStringList& groupMap);

// Writes a group file holding the name alone in the lowest free slot and adds its
// entry to groupMap; with all slots used does nothing. Raises EGroupNameError for a
// name holding "=" before anything is written. A name the code page cannot hold is
// kept by the UTF-8 form of the group file (and the settings file's UTF-16 form).
void CreateGroup(const std::string& basePath, TStringList& groupMap, const std::string& name);

// Rewrites line 1 of the group file of the entry whose name is oldName byte for byte
// with the new name, keeping every byte of its list, then replaces the entry by
// "newName=path" in its place (a file in the code page that cannot hold the new name
// is written whole in UTF-8 instead). Without such an entry nothing changes. Raises
// EGroupNameError for a new name refused as CreateGroup refuses it, EFOpenError when the file cannot be
// read and EFCreateError when it cannot be replaced; the file and the entry then
// stay as they were.
void RenameGroup(TStringList& groupMap, const std::string& oldName, const std::string& newName);

// Deletes the group's file and removes its entry (exact search); when there is no
// file or it cannot be deleted, nothing changes.
void DeleteGroup(TStringList& groupMap, const std::string& name);

// Empties pictures, then fills it with the group's list (its file without line 1).
// A name without an entry or without a file leaves it empty.
void LoadPictureList(const TStringList& groupMap, const std::string& name, TStringList& pictures);

// Writes the group's file: the name, then the pictures. A name without an entry
// gives the path "" and EFCreateError.
void SavePictureList(const TStringList& groupMap, const std::string& name, const TStringList& pictures);

// Slideshow: fills pictureList with the list of the first slot whose line 1 equals
// the name byte for byte; false, with pictureList unchanged, when none does.
bool LoadGroupList(const std::string& basePath, const std::string& name, TStringList& pictureList);
// The same, giving the slot of the group found, -1 for none.
int LoadGroupListSlot(const std::string& basePath, const std::string& name, TStringList& pictureList);

// The slideshow's resolution at creation: slot 0's file exists → LoadGroupList;
// otherwise the legacy list (file, else keys) becomes pictureList and is written as
// slot 0's group "標準". Paths upper-cased plainly; the legacy file stays. The
// result is the slot of the list shown, -1 when no group bears the name.
int ResolveSlideshowList(const std::string& basePath, const TIniFile& ini, const std::string& groupName,
                         int32_t legacyCount, TStringList& pictureList);

// The dialog's resolution at creation, paths upper-cased in the user's locale.
// Slot 0's file exists → ReadGroups, select the entry equal to groupName ignoring
// case (else entry 0), LoadPictureList of it. Otherwise the legacy list becomes
// pictures, is written as slot 0's group "標準", ReadGroups, select entry 0. Then
// the legacy list file is deleted. selectedIndex is -1 until a selection is made.
void ResolveDialogGroups(const std::string& basePath, const TIniFile& ini, const std::string& groupName,
                         int32_t legacyCount, TStringList& selectorNames, TStringList& groupMap, TStringList& pictures,
                         int& selectedIndex);

}  // namespace store
