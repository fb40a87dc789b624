// The settings dialog's handling of files and folders dropped from the shell.
#include "base/CodePage.h"
#include "config/Dropping.h"
#include "config/ListEditing.h"
#include "config/UnCfg.h"
#include "util/FileSearch.h"

#include <shellapi.h>

#include <algorithm>

namespace {

// The file search routines on the disk.
struct DiskFiles {
    std::string GetLongPath(const std::string& path) { return ::GetLongPath(path); }
    bool DirExists(const std::string& path) { return ::DirExists(path); }
    void ListFiles(TStringList& list, const std::string& folder, bool recurse) { ::ListFiles(list, folder, recurse); }
};

// The dropped name at the index, as the shell's buffer holds it.
std::string DroppedName(HDROP drop, UINT index) {
    wchar_t buffer[dropping::kNameBufferLength];
    const UINT copied = DragQueryFileW(drop, index, buffer, dropping::kNameBufferLength);
    const size_t length = std::min<size_t>(copied, dropping::kNameBufferLength - 1);
    return codepage::narrow(std::wstring(buffer, length));
}

// One drop's hourglass and update batch of the list. Leaving, also by an error, ends
// the batch, rewrites the count caption, restores the cursor, answers the message and
// releases the drop handle.
class DropScope {
public:
    DropScope(TFmCfg& form, TMessage& message) : form_(form), message_(message) {
        Screen.SetCursor(crHourGlass);
        form_.BmpListBox.BeginUpdate();
    }
    ~DropScope() {
        form_.BmpListBox.EndUpdate();
        form_.SetCountCaption();
        Screen.SetCursor(crDefault);
        message_.Result = 0;
        DragFinish(reinterpret_cast<HDROP>(message_.WParam));
    }
    DropScope(const DropScope&) = delete;
    DropScope& operator=(const DropScope&) = delete;

private:
    TFmCfg& form_;
    TMessage& message_;
};

}  // namespace

// Each dropped picture file, and each picture file directly inside a dropped folder
// (or, as chosen on the "詳細" page, the folder's entry), is appended to the list in the shell's order. The list comes
// into view and its horizontal extent is widened only when every name was taken.
void TFmCfg::WMDropFiles(TMessage& message) {
    {
        DropScope scope(*this, message);
        const HDROP drop = reinterpret_cast<HDROP>(message.WParam);
        TStringList scratch;
        DiskFiles files;
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        const dropping::FolderDrop folderDrop =
            FolderDropComboBox.ItemIndex() == 1 ? dropping::FolderDrop::Entry : dropping::FolderDrop::Pictures;
        for (UINT i = 0; i < count; ++i)
            dropping::AppendDroppedName(
                files, DroppedName(drop, i), FFilter, scratch,
                [this](const std::string& entry) { BmpListBox.Add(entry); }, folderDrop);
    }
    PageControl1.SetActivePageIndex(0);
    RaiseHorizontalExtent();
}
