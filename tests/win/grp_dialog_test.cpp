// The group management dialog under Wine, over a settings dialog on group files in
// a temp folder: creating, renaming and deleting through the real input and message
// boxes, the buttons' enabling, and the names and index handed back on closing.
#include "base/IniFiles.h"
#include "config/GroupEditing.h"
#include "config/UnCfg.h"
#include "config/Ungrp.h"
#include "store/GroupStore.h"
#include "tests/win/CfgDialogSupport.h"
#include "tests/win/ModalDriver.h"
#include "vcl/Hints.h"

#include <gtest/gtest.h>

namespace {

using modal::Step;
using Names = std::vector<std::string>;

// The opening test compares the button labels in full with the texts of the dialog's buttons, so
// the ampersands and the ideographic blanks in the delete and close labels count as part of them.
const char* const kDialog = "グループ設定";
const char* const kCreate = "グループの新規作成";
const char* const kRename = "グループ名称の変更";
const char* const kNew = "新規作成(&N)";
const char* const kEdit = "名称変更(&E)";
const char* const kDelete = "削　　除(&D)";
const char* const kClose = "閉じる　(&X)";

HWND listOf(HWND dialog) { return modal::children(dialog, "ListBox").at(0); }

// Asks the list box window itself for its texts, so the tests see what a user sees and not what
// the program keeps beside the window.
Names listed(HWND dialog) {
    Names names;
    HWND list = listOf(dialog);
    const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence the extra
        // character. For 旅行 the buffer holds three, and the resize by LB_GETTEXT's result cuts it
        // back to two.
        std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(static_cast<size_t>(SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        names.push_back(codepage::narrow(text));
    }
    return names;
}

// LB_SETCURSEL sent by a program raises no LBN_SELCHANGE, unlike a user's click. The selection is
// simply there when the next button is pressed.
void select(HWND dialog, int index) { SendMessageW(listOf(dialog), LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

bool enabled(HWND dialog, const std::string& button) {
    return IsWindowEnabled(modal::childWithText(dialog, button)) != FALSE;
}

// Reads through the global settings form, so it needs a fixture whose open() has run. The order is
// the selector's own, which the tests compare along with the names.
Names selectorNames() {
    Names names;
    for (int i = 0; i < FmCfg->GrpCBox.Count(); ++i) names.push_back(FmCfg->GrpCBox.Strings(i));
    return names;
}

// The group map is a second record of the same groups. Tests compare it with selectorNames() after
// the dialog has closed, since a create, rename or delete has to leave both with the same names in
// the same order.
Names directoryNames() {
    Names names;
    for (int i = 0; i < FmCfg->FGroupMap->Count(); ++i) names.push_back(FmCfg->FGroupMap->Names(i));
    return names;
}

// Types a name into the input box and confirms it.
Step enterName(const char* caption, const std::string& name, std::string* offered = nullptr) {
    // The step runs later, inside the modal loop, so the name is captured by value while `offered`
    // stays a pointer to a variable of the test that must outlive run(). The prefilled text is
    // read before SetWindowTextW replaces it.
    return {caption, [name, offered](HWND box) {
                HWND edit = modal::children(box, "Edit").at(0);
                if (offered) *offered = modal::textOf(edit);
                SetWindowTextW(edit, codepage::widen(name).c_str());
                modal::press(box, "OK");
            }};
}

// Leaves the input box without a name. A refused name brings the box up again, so a test that ends
// on a refusal needs this step before it can reach the group dialog's close button.
Step cancel(const char* caption, std::string* offered = nullptr) {
    return {caption, [offered](HWND box) {
                if (offered) *offered = modal::textOf(modal::children(box, "Edit").at(0));
                modal::press(box, "キャンセル");
            }};
}

// Reads the message of an information or confirmation box and presses a button.
Step answer(const char* caption, const std::string& button, std::string* message) {
    return {caption, [button, message](HWND box) {
                // The message is the second static control of the box. A null pointer skips the
                // reading, for tests that care just about the button.
                if (message) *message = modal::texts(box, "Static").at(1);
                modal::press(box, button);
            }};
}

// Acts on the group dialog once it shows what the condition waits for.
Step onDialog(std::function<void(HWND)> act, std::function<bool(HWND)> when = nullptr) {
    // The driver's condition takes no window, so the wrapper looks the dialog up by its caption at
    // each check. Without `when` the function stays empty and the step carries no condition of its
    // own.
    return {kDialog, std::move(act), when ? [when] { return when(modal::findBox(kDialog)); } : std::function<bool()>()};
}

Step press(const std::string& button, std::function<bool(HWND)> when = nullptr) {
    return onDialog([button](HWND dialog) { modal::press(dialog, button); }, std::move(when));
}

// Used for steps that follow an answered box: the dialog's handler goes on after the box closes,
// and the list changes a little later. Waiting for the new count keeps the next step from acting
// on the old list.
std::function<bool(HWND)> listedCount(int count) {
    return [count](HWND dialog) { return static_cast<int>(listed(dialog).size()) == count; };
}

class GroupDialog : public ::testing::Test {
protected:
    // A settings dialog over group files holding these names in slots 0, 1, ...,
    // with the named group selected.
    void open(const Names& names, const std::string& selected) {
        // One test calls open() several times. The old form has to go while its files still exist,
        // so it is released before the next line replaces them.
        cfg.reset();
        files_ = std::make_unique<cfgtest::DialogFiles>();
        // The position in `names` is the slot number, so tests can name a group's file by the
        // index it was opened with. The settings file picks the selected group by name, not by
        // slot.
        for (size_t slot = 0; slot < names.size(); ++slot) files().writeGroup(static_cast<int>(slot), names[slot], {});
        files().writeSettings({"[File]", "GroupName=" + selected});
        cfg = files().open();
        // Fixes the starting point the tests rely on: the selector lists the groups in slot order.
        ASSERT_EQ(selectorNames(), names);
    }
    cfgtest::DialogFiles& files() { return *files_; }

    // Runs the dialog as the settings dialog's group button does, answering the boxes.
    void run(std::vector<Step> steps) {
        // ShowGroupDialog() does not return until the dialog is closed, so the driver has to be in
        // place with its steps beforehand. The last step must therefore close the dialog. The
        // checks after it catch steps that went wrong, steps left over and a dialog still on the
        // screen.
        modal::Driver driver(std::move(steps));
        ShowGroupDialog();
        EXPECT_TRUE(driver.Missed.empty()) << ::testing::PrintToString(driver.Missed);
        EXPECT_TRUE(driver.Finished());
        EXPECT_EQ(modal::findBox(kDialog), nullptr);
    }

    std::unique_ptr<cfgtest::DialogFiles> files_;
    FormPtr<TFmCfg> cfg;  // destroyed before its files
};

TEST_F(GroupDialog, OpensWithTheSelectorsNamesNothingSelectedAsDesigned) {
    open({"標準", "旅行", "家族"}, "旅行");
    Names names;
    // Starts at 0 so that LB_ERR can come only from the dialog. What the step reads is stored in
    // locals and compared after run(), when the window is gone.
    int selection = 0;
    LONG style = 0;
    RECT client{};
    Names buttons;
    bool newEnabled = false, deleteEnabled = false;
    run({onDialog([&](HWND dialog) {
        names = listed(dialog);
        selection = static_cast<int>(SendMessageW(listOf(dialog), LB_GETCURSEL, 0, 0));
        style = GetWindowLongW(dialog, GWL_STYLE);
        GetClientRect(dialog, &client);
        buttons = modal::texts(dialog, "Button");
        newEnabled = enabled(dialog, kNew);
        deleteEnabled = enabled(dialog, kDelete);
        modal::press(dialog, kClose);
    })});
    EXPECT_EQ(names, (Names{"標準", "旅行", "家族"}));
    // The selector has 旅行 selected at index 1, yet the dialog's list starts without a selection.
    // The selector keeps its index through a visit that changes nothing.
    EXPECT_EQ(selection, LB_ERR);
    EXPECT_FALSE(style & WS_SYSMENU);  // no close box
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 216);
    EXPECT_EQ(buttons, (Names{kNew, kEdit, kDelete, kClose}));
    EXPECT_TRUE(newEnabled);
    EXPECT_TRUE(deleteEnabled);
    EXPECT_EQ(selectorNames(), (Names{"標準", "旅行", "家族"}));
    EXPECT_EQ(FmCfg->GrpCBox.ItemIndex(), 1);
}

TEST_F(GroupDialog, CreatingMakesTheGroupFileAtOnceAndListsTheNameLast) {
    open({"標準", "旅行"}, "標準");
    std::string offered;
    bool fileDuringDialog = false;
    // Slot 0 freed by deleting its group: the new group takes it, yet is listed last.
    run({onDialog([](HWND dialog) {
             select(dialog, 0);
             modal::press(dialog, kDelete);
         }),
         answer("確認", "はい(&Y)", nullptr), press(kNew, listedCount(1)), enterName(kCreate, "家族", &offered),
         onDialog(
             [&](HWND dialog) {
                 // Looked up while the dialog is still open, to show that the file is made on
                 // confirming the name and not on closing.
                 fileDuringDialog = cfgtest::exists(files().groupPath(0));
                 modal::press(dialog, kClose);
             },
             listedCount(2))});
    EXPECT_EQ(offered, "新規グループ");
    EXPECT_TRUE(fileDuringDialog);
    // A new group's file is its name and a line end, with no pictures after it.
    EXPECT_EQ(files().group(0), "家族\r\n");
    EXPECT_EQ(selectorNames(), (Names{"旅行", "家族"}));
    EXPECT_EQ(directoryNames(), (Names{"旅行", "家族"}));
    // 標準 was selected at index 0 and has been deleted. The index is kept, so 旅行, which moved up,
    // is selected now.
    EXPECT_EQ(FmCfg->GrpCBox.ItemIndex(), 0);
}

TEST_F(GroupDialog, ATakenNameIsRefusedIgnoringCaseAndTheInputBoxOpensAgain) {
    open({"標準", "ABC"}, "標準");
    std::string message, firstOffer, secondOffer;
    run({press(kNew), enterName(kCreate, "abc", &firstOffer), answer("情報", "OK", &message),
         cancel(kCreate, &secondOffer), press(kClose)});
    EXPECT_EQ(message, "[ abc ]のグループ名は既に登録されています。\r\r別名で入力して下さい。");
    EXPECT_EQ(firstOffer, "新規グループ");
    // After a refusal the box offers the default name again, not the abc typed before.
    EXPECT_EQ(secondOffer, "新規グループ");
    EXPECT_EQ(selectorNames(), (Names{"標準", "ABC"}));
    // Slots 0 and 1 are in use, so slot 2 is where a wrongly accepted name would have left its
    // file.
    EXPECT_FALSE(cfgtest::exists(files().groupPath(2)));
}

TEST_F(GroupDialog, TheOfferedNameTwiceAndTheEmptyNameTwice) {
    open({"標準"}, "標準");
    std::string duplicateOffered, emptyMessage;
    // Three rounds. The default name is accepted once and makes two groups; offered again
    // unchanged it is refused, and the empty name typed instead is accepted as the third group.
    // The empty name is then refused in its turn as a duplicate, so emptiness by itself is no
    // ground for refusal.
    run({press(kNew), enterName(kCreate, "新規グループ"), press(kNew, listedCount(2)),
         enterName(kCreate, "新規グループ"), answer("情報", "OK", nullptr), enterName(kCreate, "", &duplicateOffered),
         press(kNew, listedCount(3)), enterName(kCreate, ""), answer("情報", "OK", &emptyMessage), cancel(kCreate),
         press(kClose)});
    EXPECT_EQ(duplicateOffered, "新規グループ");
    // The two blanks between the brackets are the ones the message puts around the name, with the
    // empty name between them.
    EXPECT_EQ(emptyMessage, "[  ]のグループ名は既に登録されています。\r\r別名で入力して下さい。");
    EXPECT_EQ(selectorNames(), (Names{"標準", "新規グループ", ""}));
    EXPECT_EQ(files().group(2), "\r\n");
}

TEST_F(GroupDialog, ANameHoldingTheSeparatorIsRefused) {
    open({"標準"}, "標準");
    std::string message;
    run({press(kNew), enterName(kCreate, "a=b"), answer("情報", "OK", &message), cancel(kCreate), press(kClose)});
    EXPECT_EQ(message, "[ a=b ]のグループ名には「=」を使用できません。\r\r別名で入力して下さい。");
    EXPECT_EQ(selectorNames(), (Names{"標準"}));
    // Slot 1 would be the next one used, so its missing file shows that the refusal left nothing
    // on the disk.
    EXPECT_FALSE(cfgtest::exists(files().groupPath(1)));
}

TEST_F(GroupDialog, ANameThatGetsNoGroupFileIsNotListed) {
    open({"標準", "旅行"}, "標準");
    std::string message;
    // Files placed beside the executable by something else take every free slot.
    run({onDialog([&](HWND dialog) {
             // Written after the settings dialog has read its groups, so the selector and the map
             // know nothing of these files. With slots 0 and 1 in use, slots 2 to 15 fill up all
             // sixteen. The creation then fails at the files although just two groups are listed.
             for (int slot = 2; slot < 16; ++slot) files().writeGroup(slot, "外部", {});
             modal::press(dialog, kNew);
         }),
         enterName(kCreate, "家族"), answer("情報", "OK", &message), press(kClose)});
    EXPECT_EQ(message, "[ 家族 ]のグループを作成できませんでした。\r\rグループファイルに空きがありません。");
    // Neither record may keep the name. This failure also ends the attempt: the next step acts on
    // the group dialog, with no input box to cancel first, unlike after a refused name.
    EXPECT_EQ(selectorNames(), (Names{"標準", "旅行"}));
    EXPECT_EQ(directoryNames(), (Names{"標準", "旅行"}));
}

TEST_F(GroupDialog, RenamingReplacesTheNameInPlaceAndRefusesTheSameName) {
    open({"標準", "旅行", "家族"}, "家族");
    std::string firstOffer, sameMessage, caseMessage, againOffer;
    Names afterRename;
    // Index 1 is 旅行. Its own name is refused twice and 家族, the name of another group, once; then
    // 旅行2026 is accepted. The closing step waits for the text at index 1, because a rename leaves
    // the count at three.
    run({onDialog([](HWND dialog) {
             select(dialog, 1);
             modal::press(dialog, kEdit);
         }),
         enterName(kRename, "旅行", &firstOffer), answer("情報", "OK", &sameMessage), enterName(kRename, "旅行"),
         answer("情報", "OK", nullptr), enterName(kRename, "家族"), answer("情報", "OK", &caseMessage),
         enterName(kRename, "旅行2026", &againOffer),
         onDialog(
             [&](HWND dialog) {
                 afterRename = listed(dialog);
                 modal::press(dialog, kClose);
             },
             [](HWND dialog) { return listed(dialog).at(1) == "旅行2026"; })});
    EXPECT_EQ(firstOffer, "旅行");
    // After three refusals the box still offers the group's present name, not the 家族 typed last.
    EXPECT_EQ(againOffer, "旅行");
    EXPECT_EQ(sameMessage, "[ 旅行 ]のグループ名は既に登録されています。\r\r別名で入力して下さい。");
    // Despite its name, this variable holds the message for a name that another group has.
    EXPECT_EQ(caseMessage, "[ 家族 ]のグループ名は既に登録されています。\r\r別名で入力して下さい。");
    EXPECT_EQ(afterRename, (Names{"標準", "旅行2026", "家族"}));
    EXPECT_EQ(selectorNames(), (Names{"標準", "旅行2026", "家族"}));
    EXPECT_EQ(directoryNames(), (Names{"標準", "旅行2026", "家族"}));
    EXPECT_EQ(files().group(1), "旅行2026\r\n");  // the file takes the new name at once
    EXPECT_EQ(FmCfg->GrpCBox.ItemIndex(), 2);
}

TEST_F(GroupDialog, ARenamedGroupThatIsNotShownIsListedByItsNewNameWithItsListAtTheNextStart) {
    open({"標準", "旅行", "家族"}, "家族");
    // 旅行, then C:\年表\a.jpg and C:\b.jpg: the bytes of 表 end in 0x5C.
    const std::string list = "\r\nC:\\\x94\x4e\x95\x5c\\a.jpg\r\nC:\\b.jpg\r\n";
    // Puts two pictures behind the name of a group that is not the selected one, so the rename has
    // to carry over a list that the settings dialog is not showing. The bytes are written raw, in
    // code page 932, to fix exactly what the file holds.
    cfgtest::writeBytes(files().groupPath(1), "\x97\xb7\x8d\x73" + list);
    run({onDialog([](HWND dialog) {
             select(dialog, 1);
             modal::press(dialog, kEdit);
         }),
         enterName(kRename, "年表ソ"), press(kClose, [](HWND dialog) { return listed(dialog).at(1) == "年表ソ"; })});
    // Just the name's bytes may differ. Both 表 (95 5C) and ソ (83 5C) end in the byte of a
    // backslash, so handling the text byte by byte would show here, in the name as well as in the
    // path.
    EXPECT_EQ(files().groupBytes(1), "\x94\x4e\x95\x5c\x83\x5c" + list);
    cfgtest::CapturedErrors errors;
    cfg->Show();
    // Confirming the settings dialog saves with 家族 shown. The renamed group's file must come
    // through that save byte for byte.
    cfg->BtnOKClick();
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_NE(files().settings().find("GroupName=家族\r\n"), std::string::npos);
    EXPECT_EQ(files().groupBytes(1), "\x94\x4e\x95\x5c\x83\x5c" + list);

    cfg.reset();
    cfg = files().open();
    EXPECT_EQ(selectorNames(), (Names{"標準", "年表ソ", "家族"}));
    EXPECT_EQ(FmCfg->GrpCBox.Text(), "家族");
    // Stands in for the user's choice: the index is set from code and the change handler is called
    // directly, after which the list box has to hold the pictures read from the renamed file.
    FmCfg->GrpCBox.SetItemIndex(1);
    FmCfg->GrpCBoxChange();
    EXPECT_EQ(cfgtest::entries(FmCfg->BmpListBox), (Names{"C:\\年表\\a.jpg", "C:\\b.jpg"}));
}

TEST_F(GroupDialog, ARenameThatCannotWriteTheFileKeepsTheOldNameAndSaysWhy) {
    open({"標準", "旅行"}, "標準");
    // The read-only attribute makes the write fail while the file stays readable, so its old
    // content can be compared at the end.
    SetFileAttributesW(cfgtest::widePath(files().groupPath(1)).c_str(), FILE_ATTRIBUTE_READONLY);
    cfgtest::CapturedErrors errors;
    Names duringDialog;
    run({onDialog([](HWND dialog) {
             select(dialog, 1);
             modal::press(dialog, kEdit);
         }),
         enterName(kRename, "家族"),
         onDialog(
             [&](HWND dialog) {
                 duringDialog = listed(dialog);
                 modal::press(dialog, kClose);
             },
             [&](HWND) { return !errors.messages.empty(); })});
    // Windows refuses to delete a read-only file, so the attribute is taken off before the temp
    // folder is cleared away.
    SetFileAttributesW(cfgtest::widePath(files().groupPath(1)).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(errors.messages, Names{"ファイル " + store::GroupFilePath(files().base(), 1) + " を作成できません"});
    // The old name has to stand in the list, the selector, the map and the file alike; a rename
    // applied to some of them would leave a group whose listed name and file disagree.
    EXPECT_EQ(duringDialog, (Names{"標準", "旅行"}));
    EXPECT_EQ(selectorNames(), (Names{"標準", "旅行"}));
    EXPECT_EQ(directoryNames(), (Names{"標準", "旅行"}));
    EXPECT_EQ(files().group(1), "旅行\r\n");
}

// Blanks typed at a name's ends are dropped; a name between quotes is refused.
TEST_F(GroupDialog, BlanksAtANamesEndsAreTrimmedAndANameBetweenQuotesIsRefused) {
    open({"標準"}, "標準");
    std::string message;
    // The first name is accepted without its blanks, so no message box follows and the list grows
    // to two. The quoted one is refused, and the input box that opens again is cancelled.
    run({press(kNew), enterName(kCreate, "  旅行 "), press(kNew, listedCount(2)), enterName(kCreate, "\"家族\""),
         answer("情報", "OK", &message), cancel(kCreate), press(kClose)});
    EXPECT_EQ(message, "[ \"家族\" ]のグループ名は引用符で囲めません。\r\r別名で入力して下さい。");
    EXPECT_EQ(selectorNames(), (Names{"標準", "旅行"}));
    EXPECT_EQ(files().group(1), "旅行\r\n");
    EXPECT_FALSE(cfgtest::exists(files().groupPath(2)));
}

// The names the dialog takes come back unchanged from the settings file, as the
// shown group's name must, in either of its forms; the names it trims or refuses
// would not.
TEST(GroupNames, TheDialogTakesExactlyTheNamesTheSettingsFileKeeps) {
    const std::string typed[] = {"旅行", " 旅行", "旅行 ", "\t旅行", "旅行\t", "旅行\x1A", "　旅行", "旅行　", "　",
                                 "\"旅行\"", "'旅行'", " \"旅 行\" ", "\"\"", "''", "\"旅行", "旅行\"", "'旅行\"", "\"",
                                 "旅\"行\"", "a b",
                                 // Outside the code page: kept by the settings file's UTF-16 form.
                                 "사진", " 사진", "사진\t", "\"사진\"", "café", "\xF0\x9F\x98\x80"};
    cfgtest::DialogFiles files;
    const auto roundTrip = [&](const std::string& name) {
        TIniFile ini(files.settingsPath());
        ini.WriteString("File", "GroupName", name);
        ini.UpdateFile();
        return TIniFile(files.settingsPath()).ReadString("File", "GroupName", "<none>");
    };
    // An empty list of names: nothing can be a duplicate, so a refusal in this test rests on the
    // form of the name alone.
    struct NoNames : groupediting::NameList {
        int Count() const override { return 0; }
        std::string Strings(int) const override { return ""; }
        int IndexOf(const std::string&) const override { return -1; }
        int ItemIndex() const override { return -1; }
        void Add(const std::string&) override {}
        void Insert(int, const std::string&) override {}
        void Delete(int) override {}
    } none;
    for (const std::string& name : typed) {
        const std::string taken = groupediting::TrimGroupName(name);
        const bool refused = !groupediting::NameRefusal(none, taken).empty();
        // What the dialog accepts, after trimming, must survive the file. For a leading blank
        // before 旅行, the trimmed 旅行 is the value written and compared.
        if (!refused) {
            EXPECT_EQ(roundTrip(taken), taken) << name;
        }
        // The opposite direction: a name that was refused or altered must really fail the round
        // trip as typed. This keeps the dialog from turning down more than it has to. A name such
        // as a b, accepted as it stands, skips this check.
        if (refused || taken != name) {
            EXPECT_NE(roundTrip(name), name) << name;
        }
    }
}

TEST_F(GroupDialog, RenamingACaseVariantIsRefused) {
    open({"標準", "Travel"}, "標準");
    std::string message;
    run({onDialog([](HWND dialog) {
             select(dialog, 1);
             modal::press(dialog, kEdit);
         }),
         enterName(kRename, "TRAVEL"), answer("情報", "OK", &message), cancel(kRename), press(kClose)});
    // The comparison ignores case and includes the group's own entry, so a rename that changes
    // nothing but the case counts as taken.
    EXPECT_EQ(message, "[ TRAVEL ]のグループ名は既に登録されています。\r\r別名で入力して下さい。");
    EXPECT_EQ(selectorNames(), (Names{"標準", "Travel"}));
}

TEST_F(GroupDialog, RenamingOrDeletingWithNothingSelectedOpensNoBox) {
    open({"標準", "旅行"}, "標準");
    // A box opened by these clicks would keep them from returning until the driver's
    // deadline closes it, which the driver reports.
    run({onDialog([](HWND dialog) {
        modal::press(dialog, kEdit);
        modal::press(dialog, kDelete);
        modal::press(dialog, kClose);
    })});
    EXPECT_EQ(selectorNames(), (Names{"標準", "旅行"}));
}

TEST_F(GroupDialog, DeletingAsksAndDeletesOnlyOnYes) {
    open({"標準", "旅行", "家族"}, "標準");
    std::string question;
    bool deleteEnabledAtTwo = false;
    // The same index is deleted twice, first answered No, then Yes. Had the No deleted 旅行, the
    // second round would hit 家族 at index 1, and the names at the end would differ.
    run({onDialog([](HWND dialog) {
             select(dialog, 1);
             modal::press(dialog, kDelete);
         }),
         answer("確認", "いいえ(&N)", &question), onDialog([](HWND dialog) {
             select(dialog, 1);
             modal::press(dialog, kDelete);
         }),
         answer("確認", "はい(&Y)", nullptr),
         onDialog(
             [&](HWND dialog) {
                 deleteEnabledAtTwo = enabled(dialog, kDelete);
                 modal::press(dialog, kClose);
             },
             listedCount(2))});
    EXPECT_EQ(question, "[旅行]グループを削除しますか？\r\rグループに登録してある画像ファイルリストも削除されます。");
    EXPECT_TRUE(deleteEnabledAtTwo);
    EXPECT_FALSE(cfgtest::exists(files().groupPath(1)));
    EXPECT_EQ(selectorNames(), (Names{"標準", "家族"}));
    EXPECT_EQ(directoryNames(), (Names{"標準", "家族"}));
}

TEST_F(GroupDialog, TheLastGroupCannotBeDeleted) {
    open({"標準", "旅行"}, "標準");
    // Starts as true, the opposite of the expected value, so a step that did not run would fail
    // the test.
    bool enabledAtOne = true;
    run({onDialog([](HWND dialog) {
             select(dialog, 0);
             modal::press(dialog, kDelete);
         }),
         answer("確認", "はい(&Y)", nullptr),
         onDialog(
             [&](HWND dialog) {
                 enabledAtOne = enabled(dialog, kDelete);
                 modal::press(dialog, kClose);
             },
             listedCount(1))});
    EXPECT_FALSE(enabledAtOne);
    EXPECT_EQ(selectorNames(), (Names{"旅行"}));
    // The remaining group stays in slot 1 although it is now first in the list: deleting a group
    // does not renumber the files.
    EXPECT_TRUE(cfgtest::exists(files().groupPath(1)));
}

TEST_F(GroupDialog, SixteenGroupsDisableCreatingUntilOneIsDeleted) {
    Names names;
    for (int i = 0; i < 16; ++i) names.push_back("グループ" + std::to_string(i));
    open(names, names[0]);
    // Both flags start at the opposite of what is expected, so each has to be set by its step.
    // Sixteen is the full number of slots, and one deletion is enough to enable creating again.
    bool enabledAtSixteen = true, enabledAtFifteen = false;
    run({onDialog([&](HWND dialog) {
             enabledAtSixteen = enabled(dialog, kNew);
             select(dialog, 15);
             modal::press(dialog, kDelete);
         }),
         answer("確認", "はい(&Y)", nullptr),
         onDialog(
             [&](HWND dialog) {
                 enabledAtFifteen = enabled(dialog, kNew);
                 modal::press(dialog, kClose);
             },
             listedCount(15))});
    EXPECT_FALSE(enabledAtSixteen);
    EXPECT_TRUE(enabledAtFifteen);
}

TEST_F(GroupDialog, ClosingRestoresTheIndexNotTheGroup) {
    struct Case {
        Names names;
        std::string expected;  // the group selected afterwards
    };
    // Both cases delete index 0 while index 2, 家族, is selected. Of four groups 旅行, 家族 and 仕事
    // remain, and index 2 is 仕事. Of three groups 旅行 and 家族 remain; index 2 is past the end and the
    // last group is taken.
    const Case cases[] = {
        {{"標準", "旅行", "家族", "仕事"}, "仕事"},  // the group now third
        {{"標準", "旅行", "家族"}, "家族"},          // the last group: there is no third one
    };
    for (const Case& c : cases) {
        open(c.names, "家族");
        ASSERT_EQ(FmCfg->GrpCBox.ItemIndex(), 2);
        run({onDialog([](HWND dialog) {
                 select(dialog, 0);
                 modal::press(dialog, kDelete);
             }),
             answer("確認", "はい(&Y)", nullptr), press(kClose, listedCount(static_cast<int>(c.names.size()) - 1))});
        EXPECT_EQ(FmCfg->GrpCBox.Text(), c.expected);
    }
}

TEST_F(GroupDialog, ClosedAnotherWayTheSelectorStillTakesTheNames) {
    open({"標準", "旅行"}, "旅行");
    run({press(kNew), enterName(kCreate, "家族"),
         onDialog([](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }, listedCount(3))});
    EXPECT_EQ(selectorNames(), (Names{"標準", "旅行", "家族"}));
    EXPECT_EQ(FmCfg->GrpCBox.ItemIndex(), 1);
}

TEST_F(GroupDialog, TheSettingsDialogsStatusLineRunsAndShowsThisDialogsHints) {
    open({"標準", "旅行"}, "標準");
    int scrollAtOpen = 0;
    std::string newHint, deleteHint, deleteTooltip, tooltipAgain;
    // Moves the real cursor to the middle of a button. GetWindowRect already gives screen
    // coordinates, which SetCursorPos expects.
    const auto pointAt = [](HWND dialog, const char* button) {
        RECT rect{};
        GetWindowRect(modal::childWithText(dialog, button), &rect);
        SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    };
    run({onDialog([&](HWND dialog) {
             // Remembers where the text stands now; a later position that differs shows that the
             // settings dialog's line goes on moving while this modal dialog is open.
             scrollAtOpen = FmCfg->FScrollPos;
             pointAt(dialog, kNew);
         }),
         onDialog(
             [&](HWND dialog) {
                 newHint = FmCfg->FScrollText;
                 pointAt(dialog, kDelete);
             },
             [&](HWND) {
                 return FmCfg->FScrollText == "グループを新規作成します。" && FmCfg->FScrollPos != scrollAtOpen;
             }),
         onDialog(
             [&](HWND dialog) {
                 deleteHint = FmCfg->FScrollText;
                 deleteTooltip = ShownTooltip();
                 // Moves to another button so that the tooltip goes away. The next step waits
                 // until none is shown, which makes the one read at the end a new tooltip and not
                 // the first still standing.
                 pointAt(dialog, kEdit);
             },
             [&](HWND) { return !ShownTooltip().empty(); }),
         // Back on the delete button well within the 30 seconds of the first tooltip.
         onDialog([&](HWND dialog) { pointAt(dialog, kDelete); }, [&](HWND) { return ShownTooltip().empty(); }),
         onDialog(
             [&](HWND dialog) {
                 tooltipAgain = ShownTooltip();
                 modal::press(dialog, kClose);
             },
             [&](HWND) { return !ShownTooltip().empty(); })});
    EXPECT_EQ(newHint, "グループを新規作成します。");
    EXPECT_EQ(deleteHint, "選択しているグループを削除します。");
    EXPECT_EQ(deleteTooltip, "選択しているグループを削除します。");
    EXPECT_EQ(tooltipAgain, "選択しているグループを削除します。");
}

}  // namespace
