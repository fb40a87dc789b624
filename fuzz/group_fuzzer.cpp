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
    if (!store::LoadGroupList(base, name, slideshowList) || slideshowList.Count() != pictures.Count()) __builtin_trap();
    return 0;
}
