// libFuzzer target: any bytes as the group file of slot 0, read by the dialog's and
// the slideshow's readers (the name line, the directory of groups, the list).
#include "base/CodePage.h"
#include "base/SysUtils.h"
#include "fuzz/FuzzFiles.h"
#include "store/GroupStore.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string base = (fuzz::ScratchFolder() / "TOLVEX").string();
    const std::string path = store::GroupFilePath(base, 0);
    fuzz::WriteInput(std::filesystem::path(path).filename().string(), data, size);
    // The list readers stop at the first NUL, and take a UTF-8 mark as no text: a
    // file that is empty or starts with a NUL, behind a mark or not, has no line,
    // and losing its name line fails, as the readers promise. Any other file must
    // not fail.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.substr(0, codepage::kUtf8Mark.size()) == codepage::kUtf8Mark)
        text.remove_prefix(codepage::kUtf8Mark.size());
    const bool withoutALine = text.empty() || text[0] == 0;
    const std::string name = store::ReadGroupName(path);
    TStringList names, groupMap, pictures, slideshowList;
    store::ReadGroups(base, names, groupMap);
    try {
        store::LoadPictureList(groupMap, name, pictures);
    } catch (const EStringListError&) {
        if (!withoutALine) __builtin_trap();
    }
    // The slideshow compares line 1 itself (a lone LF ends it there, not in the name
    // reader), so it may find no group of this name; a name holding "=" has no entry
    // in the dialog's map, so only this reader may reach a file without a line.
    try {
        store::LoadGroupList(base, name, slideshowList);
    } catch (const EStringListError&) {
        if (!withoutALine) __builtin_trap();
    }
    return 0;
}
