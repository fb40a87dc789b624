// libFuzzer target: any bytes as the group file of slot 0, read by the dialog's and
// the slideshow's readers (the name line, the directory of groups, the list).
#include "base/SysUtils.h"
#include "fuzz/FuzzFiles.h"
#include "store/GroupStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string base = (fuzz::ScratchFolder() / "TOLVEX").string();
    const std::string path = store::GroupFilePath(base, 0);
    fuzz::WriteInput(std::filesystem::path(path).filename().string(), data, size);
    // The list readers stop at the first NUL: a file that is empty or starts with one
    // has no line, and losing its name line fails, as the readers promise. Any other
    // file must not fail.
    const bool withoutALine = size == 0 || data[0] == 0;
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
