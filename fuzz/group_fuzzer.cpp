// libFuzzer target: any bytes as the group file of slot 0, read by the dialog's and
// the slideshow's readers (the name line, the directory of groups, the list).
#include "fuzz/FuzzFiles.h"
#include "store/GroupStore.h"
#include "vcl/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string base = (fuzz::ScratchFolder() / "TOLVEX").string();
    const std::string path = store::GroupFilePath(base, 0);
    fuzz::WriteInput(std::filesystem::path(path).filename().string(), data, size);
    const std::string name = store::ReadGroupName(path);
    TStringList names, groupMap, pictures, slideshowList;
    store::ReadGroups(base, names, groupMap);
    // A file without a line fails to lose its name line, as the list readers promise.
    try {
        store::LoadPictureList(groupMap, name, pictures);
    } catch (const EStringListError&) {
        return 0;
    }
    // The slideshow compares line 1 itself (a lone LF ends it there, not in the name
    // reader), so it may find no group of this name.
    store::LoadGroupList(base, name, slideshowList);
    return 0;
}
