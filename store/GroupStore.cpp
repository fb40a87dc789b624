#include "store/GroupStore.h"

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "store/Settings.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace store {

const std::string& StandardGroupName() { return LoadStr(IDS_STANDARD_GROUP_NAME); }

namespace {

std::string slotFileName(const std::string& basePath, int slot) { return basePath + "0123456789ABCDEF"[slot] + ".GRD"; }

void refuseName(const std::string& name) {
    if (name.find('=') != std::string::npos) throw EGroupNameError(Format(LoadStr(IDS_GROUP_NAME_WITH_EQUALS), {name}));
}

bool startsWithUtf8Mark(std::string_view bytes) {
    return bytes.substr(0, codepage::kUtf8Mark.size()) == codepage::kUtf8Mark;
}

// The lines as they are, each followed by CR LF, a few at a time into one buffer.
void writeUtf8Lines(const std::vector<std::string>& lines, files::ReplacingFile& file) {
    constexpr size_t kBufferBytes = 128 * 1024;
    std::string buffer;
    for (const std::string& line : lines) {
        buffer += line;
        buffer += "\r\n";
        if (buffer.size() >= kBufferBytes) {
            file.write(buffer);
            buffer.clear();
        }
    }
    file.write(buffer);
}

// The group file: the name as line 1, then one path a line, replaced whole. In the
// ANSI code page when it holds every line, as older versions read it; otherwise in
// UTF-8 behind the byte-order mark, so no name is lost to "?".
void writeGroupFile(const std::string& path, const std::string& name, const TStringList& pictures) {
    if (path.empty()) throw EFCreateError(Format(LoadStr(IDS_CANNOT_CREATE_FILE), {path}));
    const std::vector<std::string>& lines = pictures.Items();
    const bool ansi = codepage::fitsAnsi(name) && std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
                          return codepage::fitsAnsi(line);
                      });
    files::ReplacingFile file(path);
    if (ansi) {
        file.write(codepage::toAnsi(name + "\r\n"));
        WriteAnsiLines(lines, file);
    } else {
        file.write(codepage::kUtf8Mark);
        file.write(name + "\r\n");
        writeUtf8Lines(lines, file);
    }
    file.commit();
}

// Line 1 of a group file replaced by the name, every byte after line 1's end kept,
// through the same replacement as a save: a failure leaves the old file whole. A
// file in the code page that cannot hold the new name is written again whole in
// UTF-8, its list converted.
void rewriteGroupName(const std::string& path, const std::string& name) {
    constexpr size_t kPiece = 64 * 1024;
    std::optional<files::ReplacingFile> file;
    {
        files::ReadingFile source(path);
        const auto readFailed = [&] { return EFOpenError(Format(LoadStr(IDS_CANNOT_OPEN_FILE), {path})); };
        if (source.openError() != 0 || source.readUntilAny("\r\n") != 0) throw readFailed();
        const size_t lineEnd = source.bytes().find_first_of("\r\n");
        // A CR that ends the bytes read may be the first half of a CR LF.
        if (lineEnd != std::string::npos && lineEnd + 1 == source.bytes().size() && source.bytes()[lineEnd] == '\r' &&
            source.readPiece(1) != 0)
            throw readFailed();
        const std::string& bytes = source.bytes();
        size_t rest = bytes.size();
        if (lineEnd != std::string::npos) rest = lineEnd + (bytes.compare(lineEnd, 2, "\r\n") == 0 ? 2 : 1);
        if (!startsWithUtf8Mark(bytes) && !codepage::fitsAnsi(name)) {
            while (!source.ended())
                if (source.readPiece(kPiece) != 0) throw readFailed();
            std::vector<std::string> lines;
            codepage::appendLinesFromAnsi(std::string_view(source.bytes()).substr(rest), lines);
            file.emplace(path);
            file->write(codepage::kUtf8Mark);
            file->write(name + "\r\n");
            writeUtf8Lines(lines, *file);
        } else {
            file.emplace(path);
            // The name in the file's own form.
            if (startsWithUtf8Mark(bytes)) {
                file->write(codepage::kUtf8Mark);
                file->write(name + "\r\n");
            } else {
                file->write(codepage::toAnsi(name + "\r\n"));
            }
            source.consume(rest);
            while (!source.bytes().empty() || !source.ended()) {
                file->write(source.bytes());
                source.consume(source.bytes().size());
                if (!source.ended() && source.readPiece(kPiece) != 0) throw readFailed();
            }
        }
    }  // closed before the replacement moves over it
    file->commit();
}

// A slot's group file, opened once for its name and, when asked, its list.
class GroupFile {
public:
    explicit GroupFile(const std::string& path) : file_(path) {}

    // False when nothing or a folder is at the path: the slot is free.
    bool present() const { return file_.openError() == 0 || files::fileExists(file_.path()); }

    // Line 1 up to the first CR or end-of-file byte; a lone LF does not end it.
    std::string name() {
        const std::string_view stops("\r\x1A", 2);
        const int error = file_.openError() != 0 ? file_.openError() : file_.readUntilAny(stops);
        if (error != 0) throw EInOutError(error);
        std::string_view bytes = file_.bytes();
        const bool utf8 = startsWithUtf8Mark(bytes);
        if (utf8) bytes.remove_prefix(codepage::kUtf8Mark.size());
        const std::string line(bytes.substr(0, bytes.find_first_of(stops)));
        return utf8 ? line : codepage::fromAnsi(line);
    }

    // The list reader: every line but the name.
    void readPictures(TStringList& pictures) {
        pictures.LoadFromReading(file_);
        pictures.Delete(0);
    }

private:
    files::ReadingFile file_;
};

// The legacy list: the list file when it exists, otherwise the numbered keys.
void readLegacyList(const std::string& listPath, const TIniFile& ini, int32_t legacyCount, TStringList& list) {
    if (files::fileExists(listPath)) {
        list.LoadFromFile(listPath);
        return;
    }
    TStringList fromKeys;
    for (int n = 1; n <= legacyCount; ++n) fromKeys.Add(ini.ReadString("File", keys::LegacyPathKey(n), ""));
    list.Assign(fromKeys);
}

}  // namespace

std::string GroupFilePath(const std::string& basePath, int slot) { return UpperCase(slotFileName(basePath, slot)); }

std::string GroupFilePathLocale(const std::string& basePath, int slot) {
    return AnsiUpperCase(slotFileName(basePath, slot));
}

std::string LegacyListPath(const std::string& basePath) { return UpperCase(basePath + ".LST"); }

std::string LegacyListPathLocale(const std::string& basePath) { return AnsiUpperCase(basePath + ".LST"); }

std::string ReadGroupName(const std::string& path) { return GroupFile(path).name(); }

int FindSelectorEntry(const TStringList& selectorNames, const std::string& text) {
    for (int i = 0; i < selectorNames.Count(); ++i)
        if (AnsiSameText(selectorNames[i], text)) return i;
    return -1;
}

void ReadGroups(const std::string& basePath, TStringList& selectorNames, TStringList& groupMap) {
    selectorNames.Clear();
    for (int slot = 0; slot < kGroupSlots; ++slot) {
        const std::string path = GroupFilePath(basePath, slot);
        GroupFile file(path);
        if (!file.present()) continue;
        const std::string name = file.name();
        selectorNames.Add(name);
        groupMap.Add(name + "=" + path);
    }
}

void CreateGroup(const std::string& basePath, TStringList& groupMap, const std::string& name) {
    refuseName(name);
    for (int slot = 0; slot < kGroupSlots; ++slot) {
        const std::string path = GroupFilePath(basePath, slot);
        if (files::fileExists(path)) continue;
        writeGroupFile(path, name, TStringList());
        groupMap.Add(name + "=" + path);
        return;
    }
}

void RenameGroup(TStringList& groupMap, const std::string& oldName, const std::string& newName) {
    refuseName(newName);
    for (int i = 0; i < groupMap.Count(); ++i) {
        if (groupMap.Names(i) != oldName) continue;
        // The file of this very entry: another entry may bear the name in other case.
        const std::string path = groupMap[i].substr(oldName.size() + 1);
        rewriteGroupName(path, newName);
        groupMap.Insert(i, newName + "=" + path);
        groupMap.Delete(i + 1);
        return;
    }
}

void DeleteGroup(TStringList& groupMap, const std::string& name) {
    const std::string path = groupMap.Values(name);
    // Wine reports success for a file it could not unlink: the file must be gone.
    if (!files::fileExists(path) || !files::deleteFile(path) || files::fileExists(path)) return;
    for (int i = 0; i < groupMap.Count(); ++i) {
        if (groupMap.Names(i) != name) continue;
        groupMap.Delete(i);
        return;
    }
}

void LoadPictureList(const TStringList& groupMap, const std::string& name, TStringList& pictures) {
    pictures.Clear();
    const std::string path = groupMap.Values(name);
    if (path.empty() || !files::fileExists(path)) return;
    TStringList lines;
    GroupFile(path).readPictures(lines);
    pictures.Assign(lines);
}

void SavePictureList(const TStringList& groupMap, const std::string& name, const TStringList& pictures) {
    writeGroupFile(groupMap.Values(name), name, pictures);
}

bool LoadGroupList(const std::string& basePath, const std::string& name, TStringList& pictureList) {
    return LoadGroupListSlot(basePath, name, pictureList) >= 0;
}

int LoadGroupListSlot(const std::string& basePath, const std::string& name, TStringList& pictureList) {
    for (int slot = 0; slot < kGroupSlots; ++slot) {
        GroupFile file(GroupFilePath(basePath, slot));
        if (!file.present() || file.name() != name) continue;
        file.readPictures(pictureList);
        return slot;
    }
    return -1;
}

int ResolveSlideshowList(const std::string& basePath, const TIniFile& ini, const std::string& groupName,
                         int32_t legacyCount, TStringList& pictureList) {
    if (files::fileExists(GroupFilePath(basePath, 0))) return LoadGroupListSlot(basePath, groupName, pictureList);
    readLegacyList(LegacyListPath(basePath), ini, legacyCount, pictureList);
    writeGroupFile(GroupFilePath(basePath, 0), StandardGroupName(), pictureList);
    return 0;
}

void ResolveDialogGroups(const std::string& basePath, const TIniFile& ini, const std::string& groupName,
                         int32_t legacyCount, TStringList& selectorNames, TStringList& groupMap, TStringList& pictures,
                         int& selectedIndex) {
    selectedIndex = -1;
    if (files::fileExists(GroupFilePathLocale(basePath, 0))) {
        ReadGroups(basePath, selectorNames, groupMap);
        const int found = FindSelectorEntry(selectorNames, groupName);
        selectedIndex = found >= 0 ? found : selectorNames.Count() > 0 ? 0 : -1;
        LoadPictureList(groupMap, selectedIndex >= 0 ? selectorNames[selectedIndex] : "", pictures);
    } else {
        readLegacyList(LegacyListPathLocale(basePath), ini, legacyCount, pictures);
        writeGroupFile(GroupFilePathLocale(basePath, 0), StandardGroupName(), pictures);
        ReadGroups(basePath, selectorNames, groupMap);
        selectedIndex = selectorNames.Count() > 0 ? 0 : -1;
    }
    const std::string legacyListPath = LegacyListPathLocale(basePath);
    if (files::fileExists(legacyListPath)) files::deleteFile(legacyListPath);
}

}  // namespace store
