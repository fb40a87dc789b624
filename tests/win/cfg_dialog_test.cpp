// The settings dialog under Wine: creation over prepared files (with the take-over),
// group switching, closing with the writes in their order, the colour chooser, the
// status line and its hints.
#include "tests/win/CfgDialogSupport.h"
#include "tests/win/ModalDriver.h"

#include "vcl/Hints.h"

#include <commctrl.h>

#include <gtest/gtest.h>

using namespace cfgtest;

namespace {

// The text the status line shows while there is no hint: a tick puts it in place of an empty
// FScrollText, and it comes back once Application.Hint is empty again.
const std::string kPrompt = "表示する画像ファイルをドラッグ＆ドロップして下さい。";

// Opens the dialog with no prepared files and compares places and sizes given in design units,
// passed through ScaleByDpi so that the same expectations hold when the run uses another DPI.
// Errors are captured from before the creation and must still be none after the window has
// appeared.
TEST(CfgDialog, ShowsItsControlsAtTheirPlaces) {
    DialogFiles files;
    CapturedErrors errors;
    auto form = files.open();
    const TRect client = form->ClientRect();
    EXPECT_EQ(client.Width(), ScaleByDpi(370));
    EXPECT_EQ(client.Height(), ScaleByDpi(270));
    EXPECT_EQ(form->Caption(), "Tolvex スライドショーの設定");
    EXPECT_EQ(form->BmpListBox.Left(), ScaleByDpi(0));
    EXPECT_EQ(form->BmpListBox.Top(), ScaleByDpi(24));
    EXPECT_EQ(form->BmpListBox.Width(), ScaleByDpi(361));
    EXPECT_EQ(form->BmpListBox.Height(), ScaleByDpi(137));
    EXPECT_EQ(form->BtnDown.Left(), ScaleByDpi(272));
    EXPECT_EQ(form->BtnDown.Caption(), "下(&S)");
    EXPECT_EQ(form->BtnOK.Caption(), "閉じる");
    EXPECT_EQ(form->Panel1.Top(), ScaleByDpi(245));
    EXPECT_EQ(form->PageControl1.Pages(0)->Caption(), "画像リスト");
    EXPECT_EQ(form->PageControl1.ActivePageIndex(), 0);
    EXPECT_EQ(form->SizeComboBox.Items().Count(), 3);
    EXPECT_EQ(form->SizeComboBox.Strings(2), "縦横比を保ったまま拡大縮小表示");
    // Speed buttons never take the focus; the list, the selector and the OK button do.
    EXPECT_FALSE(GetWindowLongW(form->BtnDel.Handle(), GWL_STYLE) & WS_TABSTOP);
    EXPECT_TRUE(GetWindowLongW(form->BmpListBox.Handle(), GWL_STYLE) & WS_TABSTOP);
    // The extended selection style lets the user mark several entries with Shift and Ctrl, so
    // deleting can act on more than one line.
    EXPECT_TRUE(GetWindowLongW(form->BmpListBox.Handle(), GWL_STYLE) & LBS_EXTENDEDSEL);
    // The "設定" page holds the described controls only; the added settings have a
    // page of their own after it, the orientation check box first.
    ASSERT_EQ(form->PageControl1.PageCount(), 3);
    EXPECT_EQ(form->PageControl1.Pages(1)->Caption(), "設定");
    EXPECT_EQ(form->PageControl1.Pages(2)->Caption(), "詳細");
    // Collects the page's direct children in sibling order, which is also the order Tab follows.
    // Comparing the whole vector therefore catches an added control, a missing one and two that
    // changed places.
    std::vector<HWND> settingsPage;
    for (HWND child = GetWindow(form->TabSheet2.Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        settingsPage.push_back(child);
    EXPECT_EQ(settingsPage,
              (std::vector<HWND>{form->Label2.Handle(), form->SpinTime.Handle(), form->Label3.Handle(),
                                 form->SizeComboBox.Handle(), form->Label1.Handle(), form->PaBgColor.Handle()}));
    const TCheckBox& rotate = form->CbAutoRotate;
    EXPECT_EQ(rotate.Parent(), &form->TabSheet3);
    EXPECT_EQ(rotate.Left(), ScaleByDpi(8));
    EXPECT_EQ(rotate.Top(), ScaleByDpi(5));
    EXPECT_EQ(rotate.Width(), ScaleByDpi(345));
    EXPECT_EQ(rotate.Height(), ScaleByDpi(17));
    EXPECT_EQ(rotate.Caption(), "写真の向きを撮影時の向きに合わせる(&R)");
    // The part before the bar is the tooltip and the part after it the status line text. With
    // nothing before the bar the status line alone shows the hint.
    EXPECT_EQ(rotate.Hint, "|写真に記録された向きに合わせて画像を回転します。");
    HWND rotateWindow = form->CbAutoRotate.Handle();
    EXPECT_EQ(GetWindow(form->TabSheet3.Handle(), GW_CHILD), rotateWindow);
    // BS_TYPEMASK cuts the button type out of the style bits, since the types are values and not
    // separate flags. An automatic check box flips its own state when clicked, which the tests
    // sending BM_CLICK rely on.
    EXPECT_EQ(GetWindowLongW(rotateWindow, GWL_STYLE) & (BS_TYPEMASK | WS_TABSTOP), BS_AUTOCHECKBOX | WS_TABSTOP);
    form->Show();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
    EXPECT_TRUE(errors.messages.empty());
}

// Nothing is written before opening, so the values seen here are the defaults, and the group file
// is made by the creation itself. Other tests lean on these defaults when their settings leave a
// key out, such as Count=20 and AutoRotate=1.
TEST(CfgDialog, ANewInstallationGetsTheStandardGroupAndTheDefaults) {
    DialogFiles files;
    CapturedErrors errors;
    auto form = files.open();
    EXPECT_TRUE(errors.messages.empty());
    // A group file is the group's name on its first line, then one entry a line, each line ended
    // by CR LF. An empty group is thus the name line alone.
    EXPECT_EQ(files.group(0), "標準\r\n");
    ASSERT_EQ(form->GrpCBox.Count(), 1);
    EXPECT_EQ(form->GrpCBox.Text(), "標準");
    EXPECT_EQ(form->FShownGroup, 0);
    EXPECT_EQ(form->SpinTime.Value(), 20);
    EXPECT_EQ(form->SizeComboBox.ItemIndex(), 0);
    EXPECT_EQ(form->PaBgColor.Color(), clBlack);
    EXPECT_EQ(form->PaBgColor.Font.Color, clWhite);
    EXPECT_TRUE(form->CbAutoRotate.Checked());
    // The panel's caption is the number of listed entries followed by a space, so the expected
    // text ends with one too.
    EXPECT_EQ(form->PaBase.Caption(), "0 ");
    EXPECT_EQ(form->LbScroll.Caption(), "");
    // The text starts at the label's full width, just past its right edge, and moves left from
    // there with the ticks. Nothing has ticked yet.
    EXPECT_EQ(form->FScrollPos, form->LbScroll.Width());
    EXPECT_EQ(form->FFilter, "*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.webp;*.heic;*.heif;*.hif;*.avif");
    // This pause belongs to the global Application object, not to the form, so opening the dialog
    // changes it for whatever runs later in the same process.
    EXPECT_EQ(Application.HintHidePause, 30000);
    EXPECT_EQ(form->Timer1.Interval(), 200);
}

TEST(CfgDialog, TakesTheLegacyListOverAndDeletesItsFile) {
    DialogFiles files;
    // The legacy list has entries but no name line. Its three paths must turn up in slot 0 behind
    // the name "標準", in the same order.
    writeBytes(files.legacyPath(), ansiLines({"C:\\写真\\1.jpg", "C:\\写真\\2.bmp", "C:\\写真\\3.jpg"}));
    CapturedErrors errors;
    auto form = files.open();
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_EQ(entries(form->BmpListBox),
              (std::vector<std::string>{"C:\\写真\\1.jpg", "C:\\写真\\2.bmp", "C:\\写真\\3.jpg"}));
    EXPECT_EQ(form->PaBase.Caption(), "3 ");
    EXPECT_EQ(files.group(0), "標準\r\nC:\\写真\\1.jpg\r\nC:\\写真\\2.bmp\r\nC:\\写真\\3.jpg\r\n");
    // With the old file gone, a later start finds nothing to take over and cannot add the same
    // entries a second time.
    EXPECT_FALSE(exists(files.legacyPath()));
    // The list's horizontal scroll range is also kept in Tag. It has to be above zero once paths
    // are listed, and the two values must agree, or long paths could not be scrolled into view
    // properly.
    EXPECT_GT(form->BmpListBox.Tag, 0);
    EXPECT_EQ(form->BmpListBox.HorizontalExtent(), form->BmpListBox.Tag);
}

// Stored values out of range are not errors here. Count=999 comes down to the upper bound of 300,
// Size=3 lies past the three entries 0 to 2 and selects none, and the name "abc" finds the group
// "ABC".
TEST(CfgDialog, ReadsTheSettingsAndSelectsTheGroupIgnoringCase) {
    DialogFiles files;
    files.writeGroup(0, "標準", {"a.jpg"});
    files.writeGroup(1, "ABC", {"x.jpg", "y.jpg"});
    files.writeSettings({"[Time]", "Count=999", "[Show]", "Size=3", "BackColor=clBtnFace", "[File]", "GroupName=abc"});
    CapturedErrors errors;
    auto form = files.open();
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_EQ(form->GrpCBox.Text(), "ABC");
    EXPECT_EQ(form->FShownGroup, 1);
    EXPECT_EQ(entries(form->BmpListBox), (std::vector<std::string>{"x.jpg", "y.jpg"}));
    EXPECT_EQ(form->SpinTime.Value(), 300);
    EXPECT_EQ(form->SizeComboBox.ItemIndex(), -1);
    EXPECT_EQ(form->PaBgColor.Color(), clBtnFace);
    // A system colour is kept by its constant, not as the colour on the screen. COLOR_BTNFACE is
    // 15, or 0x0F, and 0xFFFFFF minus 0x0F is 0xFFFFF0: the expected text colour is the complement
    // of that index, not of the grey the user sees.
    EXPECT_EQ(static_cast<uint32_t>(form->PaBgColor.Font.Color), 0x00FFFFF0u);
}

TEST(CfgDialog, ClampsASmallChangeTimeAndSelectsTheFirstGroupForAnUnknownName) {
    DialogFiles files;
    files.writeGroup(0, "一", {});
    // Slot 1 is left free on purpose. The selector lists the groups found, so its entry 1 is the
    // group of slot 2, and an entry's index need not be its slot number.
    files.writeGroup(2, "二", {"p.jpg"});
    files.writeSettings({"[Time]", "Count=5", "[File]", "GroupName=三"});
    auto form = files.open();
    // The stored 5 is below the lower bound and is raised to 10. The unknown group name falls back
    // to entry 0, whose list is empty, hence the count "0 ".
    EXPECT_EQ(form->SpinTime.Value(), 10);
    EXPECT_EQ(form->GrpCBox.ItemIndex(), 0);
    EXPECT_EQ(form->GrpCBox.Strings(1), "二");
    EXPECT_EQ(form->PaBase.Caption(), "0 ");
}

// Goes from one group to the other and back. The way out must save the edited list, or the
// deletion of b.jpg would be lost when the first group is read again on the way back.
TEST(CfgDialog, SwitchingSavesTheShownListAndLoadsTheChosenOne) {
    DialogFiles files;
    files.writeGroup(0, "標準", {"a.jpg", "b.jpg", "c.jpg"});
    files.writeGroup(1, "旅行", {"t.jpg"});
    auto form = files.open();
    TListBox& list = form->BmpListBox;
    list.SetSelected(1, true);
    form->BtnDelClick();
    ASSERT_EQ(entries(list), (std::vector<std::string>{"a.jpg", "c.jpg"}));

    // Setting the index from code does not raise the change event, so the handler is called by
    // hand after it, here and in the tests below.
    form->GrpCBox.SetItemIndex(1);
    form->GrpCBoxChange();
    // The file written is that of the group being left, with the entry deleted above gone from it.
    EXPECT_EQ(files.group(0), "標準\r\na.jpg\r\nc.jpg\r\n");
    EXPECT_EQ(entries(list), std::vector<std::string>{"t.jpg"});
    EXPECT_EQ(form->FShownGroup, 1);
    EXPECT_EQ(form->PaBase.Caption(), "1 ");

    form->GrpCBox.SetItemIndex(0);
    form->GrpCBoxChange();
    EXPECT_EQ(entries(list), (std::vector<std::string>{"a.jpg", "c.jpg"}));
    // Leaving the second group must not alter its file either, as nothing was edited there.
    EXPECT_EQ(files.group(1), "旅行\r\nt.jpg\r\n");
}

TEST(CfgDialog, TheChangeEventComesFromTheUserOnly) {
    DialogFiles files;
    files.writeGroup(0, "標準", {});
    files.writeGroup(1, "旅行", {"t.jpg"});
    auto form = files.open();
    int changes = 0;
    // The counter takes the place of the dialog's own handler but still calls it, so the list is
    // loaded as usual while the events are counted.
    form->GrpCBox.OnChange = [&] {
        ++changes;
        form->GrpCBoxChange();
    };
    // Two changes from code, there and back, must leave the counter at 0. The second also puts the
    // selection on entry 0 again, so that the Down key has an entry to move to.
    form->GrpCBox.SetItemIndex(1);
    EXPECT_EQ(changes, 0);
    form->GrpCBox.SetItemIndex(0);
    SetFocus(form->GrpCBox.Handle());
    SendMessageW(form->GrpCBox.Handle(), WM_KEYDOWN, VK_DOWN, 0);  // the user picks the next entry
    EXPECT_EQ(changes, 1);
    // The key press reached the dialog's handler through the event: the list now holds the second
    // group's entry.
    EXPECT_EQ(entries(form->BmpListBox), std::vector<std::string>{"t.jpg"});
}

// If the save fails while switching, the switch has to be undone completely. Were the selector
// left on "旅行" with the entries of "標準" still listed, the next save could put one group's list
// into the other's file.
TEST(CfgDialog, AFailedSaveKeepsTheListWithItsGroup) {
    DialogFiles files;
    files.writeGroup(0, "標準", {"a.jpg"});
    files.writeGroup(1, "旅行", {"t.jpg"});
    auto form = files.open();
    // An edit not yet in any file, so that losing it or saving it to the wrong place shows up
    // below.
    form->BmpListBox.Add("new.jpg");
    // The shown group's file cannot be written: a folder stands in its place.
    std::filesystem::remove(widePath(files.groupPath(0)));
    std::filesystem::create_directory(widePath(files.groupPath(0)));
    CapturedErrors errors;
    form->GrpCBox.SetItemIndex(1);
    // Run as an event, so the error raised by the handler ends up among the captured messages and
    // the test can go on to look at the state it left.
    RunEvent([&] { form->GrpCBoxChange(); });
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_NE(errors.messages[0].find("を作成できません"), std::string::npos) << errors.messages[0];
    // The selector went back to entry 0 and agrees again with FShownGroup and with the list, which
    // still has its unsaved entry.
    EXPECT_EQ(form->GrpCBox.ItemIndex(), 0);
    EXPECT_EQ(form->FShownGroup, 0);
    EXPECT_EQ(entries(form->BmpListBox), (std::vector<std::string>{"a.jpg", "new.jpg"}));

    // Closing writes the settings, but not this list into the other group's file.
    std::filesystem::remove(widePath(files.groupPath(0)));
    // With the folder out of the way the same save succeeds, and the edit kept through the failure
    // reaches its own group's file.
    form->Close();
    EXPECT_EQ(files.group(1), "旅行\r\nt.jpg\r\n");
    EXPECT_EQ(files.group(0), "標準\r\na.jpg\r\nnew.jpg\r\n");
}

// Changes one value of each kind, switches groups and closes with the button. The switch saves
// group 0, and the closing must save the list of the group shown last, not the one the dialog was
// opened with.
TEST(CfgDialog, ClosingWritesTheFourKeysInOrderAndThenTheList) {
    DialogFiles files;
    files.writeGroup(0, "標準", {"a.jpg"});
    files.writeGroup(1, "旅行", {"t.jpg"});
    auto form = files.open();
    form->Show();
    form->SpinTime.SetValue(55);
    form->SizeComboBox.SetItemIndex(2);
    form->PaBgColor.SetColor(0x00336699);
    form->GrpCBox.SetItemIndex(1);
    form->GrpCBoxChange();
    form->BmpListBox.Add("u.jpg");
    CapturedErrors errors;
    form->BtnOKClick();
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    // The file is compared as a whole, so a key that is missing, out of order or in the wrong
    // section fails. Colours are written as "$" and eight hexadecimal digits. The settings nobody
    // touched come out at their defaults, among them Monitors=2 and MatchShape=1.
    EXPECT_EQ(files.settings(),
              "[Time]\r\nCount=55\r\n[Show]\r\nSize=2\r\nBackColor=$00336699\r\nAutoRotate=1\r\nMonitors="
              "2\r\nMatchShape=1\r\nOrder=0\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\n"
              "GroupName=旅行\r\nFolderEntries=0\r\n");
    EXPECT_EQ(files.group(1), "旅行\r\nt.jpg\r\nu.jpg\r\n");
}

// The check box shows the stored value and writes what the user left it at; a
// file written before the key existed keeps its keys in their order.
TEST(CfgDialog, TheOrientationCheckBoxReadsAndWritesAutoRotate) {
    // A null stored value means that the key is absent, in which case the box is checked. The
    // clicks go both ways: a stored 1 is written back as 0, a stored 0 as 1.
    const struct {
        const char* stored;
        bool checked;
        bool click;
        const char* written;
    } cases[] = {
        {nullptr, true, false, "1"},
        {"AutoRotate=0", false, false, "0"},
        {"AutoRotate=1", true, true, "0"},
        {"AutoRotate=0", false, true, "1"},
    };
    for (const auto& c : cases) {
        DialogFiles files;
        files.writeGroup(0, "標準", {});
        // The sections stand in another order than in a newly written file, with [Time] last and
        // BackColor before Size. The expected text below keeps exactly this order.
        std::vector<std::string> lines{"[Show]", "BackColor=clRed", "Size=1"};
        if (c.stored) lines.push_back(c.stored);
        lines.insert(lines.end(), {"[File]", "GroupName=標準", "[Time]", "Count=40"});
        files.writeSettings(lines);
        auto form = files.open();
        form->Show();
        form->PageControl1.SetActivePageIndex(1);
        EXPECT_EQ(form->CbAutoRotate.Checked(), c.checked) << c.stored;
        // Asks the window itself as well as the control object, since the two could disagree if
        // the state had been set before the window was created.
        EXPECT_EQ(SendMessageW(form->CbAutoRotate.Handle(), BM_GETCHECK, 0, 0),
                  c.checked ? BST_CHECKED : BST_UNCHECKED);
        if (c.click) SendMessageW(form->CbAutoRotate.Handle(), BM_CLICK, 0, 0);
        form->BtnOKClick();
        // Keys found in the file are rewritten where they stand, and missing ones are added at the
        // end of their section. Without a stored AutoRotate it therefore lands after Size too, and
        // one expected text serves every case.
        EXPECT_EQ(files.settings(),
                  std::string("[Show]\r\nBackColor=clRed\r\nSize=1\r\nAutoRotate=") + c.written +
                      "\r\nMonitors=2\r\nMatchShape=1\r\nOrder=0\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n"
                      "[File]\r\nGroupName=標準\r\nFolderEntries=0\r\n[Time]\r\nCount=40\r\n")
            << (c.stored ? c.stored : "no key");
    }
}

// Text that is not a number is no error on closing but counts as the minimum, 10. The size -1
// means no entry chosen and goes back into the file as it came.
TEST(CfgDialog, ClosingWritesTheMinimumForATextThatIsNoNumberAndMinusOneForNoSize) {
    DialogFiles files;
    files.writeSettings({"[Show]", "Size=-1"});
    auto form = files.open();
    form->SpinTime.SetText("abc");
    form->Close();
    EXPECT_NE(files.settings().find("Count=10\r\n"), std::string::npos);
    EXPECT_NE(files.settings().find("Size=-1\r\n"), std::string::npos);
}

// A dialog showing "標準" with an entry added, whose group file has become a folder.
FormPtr<TFmCfg> openWithAnUnwritableGroup(const DialogFiles& files) {
    // The file has to be readable while the dialog opens, or the creation would fail and no group
    // would be shown. It is replaced afterwards, so the failure comes at the next save.
    files.writeGroup(0, "標準", {"a.jpg"});
    auto form = files.open();
    form->Show();
    form->BmpListBox.Add("b.jpg");
    std::filesystem::remove(widePath(files.groupPath(0)));
    // A folder of the same name makes the creation of the file fail, while removing it again is
    // enough to let a later save succeed.
    std::filesystem::create_directory(widePath(files.groupPath(0)));
    return form;
}

TEST(CfgDialog, AFailedCloseKeepsTheDialogOpenWithTheEarlierKeysWritten) {
    DialogFiles files;
    auto form = openWithAnUnwritableGroup(files);
    CapturedErrors errors;
    // Set up before the click, because the question runs a modal loop inside BtnOKClick and the
    // test cannot answer it from the outside. "いいえ" keeps the dialog open.
    modal::Driver driver({{"確認", [](HWND box) { modal::press(box, "いいえ(&N)"); }}});
    RunEvent([&] { form->BtnOKClick(); });
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    // The settings are written before the list, so they are in the file although the closing
    // failed at the list.
    EXPECT_NE(files.settings().find("GroupName=標準"), std::string::npos);
    std::filesystem::remove(widePath(files.groupPath(0)));
    // The second attempt, its obstacle removed, closes without a new error or question, and b.jpg
    // is still there to be saved.
    RunEvent([&] { form->BtnOKClick(); });
    EXPECT_EQ(errors.messages.size(), 1u);
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(files.group(0), "標準\r\na.jpg\r\nb.jpg\r\n");
}

// After the error of a failed close the dialog asks whether to leave without saving;
// "いいえ" (also Enter: it is the default) keeps it open, "はい" closes it and writes
// nothing more.
TEST(CfgDialog, AFailedCloseAsksWhetherToLeaveWithoutSaving) {
    // Enter stands for pressing the default button, so the empty answer must have the same outcome
    // as "いいえ". The answer that discards the edits takes a deliberate choice.
    const struct {
        const char* answer;  // a button's caption, or "" for Enter
        bool staysOpen;
    } cases[] = {{"いいえ(&N)", true}, {"", true}, {"はい(&Y)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        DialogFiles files;
        auto form = openWithAnUnwritableGroup(files);
        CapturedErrors errors;
        // Filled in while the box is up and checked after the click has returned, when the box and
        // its controls no longer exist.
        std::string question, focused;
        size_t errorsBefore = 0;
        modal::Driver driver({{"確認", [&](HWND box) {
                                   // Noted at the moment the box appears: one message by then
                                   // shows that the error was reported before the question was
                                   // asked.
                                   errorsBefore = errors.messages.size();
                                   // The question is the second static control of the box. With
                                   // fewer than two, at() throws instead of reading past the end.
                                   question = modal::texts(box, "Static").at(1);
                                   // The focus is read before any key or button is used, so it
                                   // shows which button is the default whatever answer follows.
                                   focused = modal::textOf(GetFocus());
                                   if (*c.answer)
                                       modal::press(box, c.answer);
                                   else
                                       modal::postKey(VK_RETURN);
                               }}});
        RunEvent([&] { form->BtnOKClick(); });
        EXPECT_TRUE(driver.Finished());
        EXPECT_EQ(errorsBefore, 1u) << "the error comes first";
        EXPECT_EQ(errors.messages.size(), 1u);
        EXPECT_EQ(question, "設定を保存できませんでした。保存せずに閉じますか?");
        EXPECT_EQ(focused, "いいえ(&N)");
        EXPECT_EQ(IsWindowVisible(form->Handle()) != FALSE, c.staysOpen);
        const std::string written = files.settings();
        EXPECT_NE(written.find("GroupName=標準"), std::string::npos);
        // Nothing more is written once the dialog is left.
        form.reset();
        // The form is destroyed here even in the cases where it stayed open. Comparing the
        // settings before and after shows that destruction does not save as closing does.
        EXPECT_EQ(files.settings(), written);
        // The folder still in place means that no list has been written over it.
        EXPECT_TRUE(std::filesystem::is_directory(widePath(files.groupPath(0))));
    }
}

TEST(CfgDialog, AFailedCreationStillClosesAndWritesNoListWithoutAGroup) {
    DialogFiles files;
    files.writeGroup(0, "標準", {"a.jpg"});
    // "zzz" is neither the name of a colour nor a number, so reading the settings raises in the
    // middle of the creation.
    files.writeSettings({"[Show]", "BackColor=zzz"});
    CapturedErrors errors;
    auto form = files.open();
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "'zzz' は整数ではありません");
    // -1 stands for no group shown. The creation stopped before a list was loaded, and the empty
    // list on the screen must not be taken for the content of "標準".
    EXPECT_EQ(form->FShownGroup, -1);
    EXPECT_EQ(form->PaBase.Caption(), "0 ");
    form->Show();
    // Closing passes over the list because no group is shown. Otherwise the file of slot 0 would
    // end up holding its name line alone.
    form->Close();
    EXPECT_EQ(errors.messages.size(), 1u);
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_EQ(files.group(0), "標準\r\na.jpg\r\n");
    // The settings are still written, with an empty group name since none had been selected.
    EXPECT_NE(files.settings().find("GroupName=\r\n"), std::string::npos);
}

// The old group is saved first and the new one loaded after it. When the loading fails, the list
// is empty but the file behind it is not, so this list must not be saved anywhere.
TEST(CfgDialog, AGroupThatCannotBeLoadedIsNeverOverwrittenWithTheEmptyList) {
    DialogFiles files;
    files.writeGroup(0, "標準", {"a.jpg"});
    files.writeGroup(1, "旅行", {"t.jpg"});
    auto form = files.open();
    // Another program holds slot 1's file open without sharing it.
    HANDLE held = CreateFileW(codepage::widen(files.groupPath(1)).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A share mode of 0 lets nobody else open the file while the handle is held. Without a valid
    // handle the load would succeed and the test would prove nothing.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CapturedErrors errors;
    form->GrpCBox.SetItemIndex(1);
    RunEvent([&] { form->GrpCBoxChange(); });
    // Released before the files are compared, since the checks below read slot 1 themselves, and
    // so that a wrong save on closing would really go through and be noticed.
    CloseHandle(held);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_NE(errors.messages[0].find("は開けません"), std::string::npos) << errors.messages[0];
    EXPECT_EQ(form->BmpListBox.Count(), 0);
    EXPECT_EQ(files.group(0), "標準\r\na.jpg\r\n");
    // The emptied list belongs to no group: neither closing nor switching back writes it.
    form->Close();
    EXPECT_EQ(files.group(1), "旅行\r\nt.jpg\r\n");
    // The chosen name is stored although its list could not be loaded. The selection and the
    // ownership of the list are separate matters here.
    EXPECT_NE(files.settings().find("GroupName=旅行"), std::string::npos);
    // The closed form object still exists, so its handler can be used. Switching back has to load
    // "標準" without first saving the empty list to "旅行".
    form->GrpCBox.SetItemIndex(0);
    form->GrpCBoxChange();
    EXPECT_EQ(entries(form->BmpListBox), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(files.group(1), "旅行\r\nt.jpg\r\n");
    EXPECT_EQ(errors.messages.size(), 1u);
}

TEST(CfgDialog, TheGroupButtonReloadsTheListDiscardingEdits) {
    DialogFiles files;
    files.writeGroup(0, "標準", {"a.jpg", "b.jpg"});
    auto form = files.open();
    // An edit that no file knows of. If the button saved the list before reloading it, the group
    // would come back empty instead of with its two entries.
    form->BmpListBox.Clear();
    // The group dialog is modal, so BtnGrpcfgClick returns only after the driver has closed it.
    // The button is found by its caption, which holds a full-width space.
    modal::Driver closeGroupDialog({{"グループ設定", [](HWND box) { modal::press(box, "閉じる　(&X)"); }}});
    form->BtnGrpcfgClick();
    // Nothing missed means that the expected dialog did appear. The list alone could not show
    // that.
    EXPECT_TRUE(closeGroupDialog.Missed.empty());
    EXPECT_EQ(entries(form->BmpListBox), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(form->PaBase.Caption(), "2 ");
    EXPECT_EQ(form->FShownGroup, 0);
}

TEST(CfgDialog, TheColourChooserSetsAPlainColourAndItsContrast) {
    DialogFiles files;
    auto form = files.open();
    form->Show();
    // Starts from a colour that is a system constant, so that the change to a plain colour can be
    // told apart even if both look the same on the screen.
    form->PaBgColor.SetColor(clBtnFace);
    // The chooser runs a loop of its own; our timers tick inside it and answer it.
    for (const int button : {IDCANCEL, IDOK}) {
        TTimer answer;
        bool answered = false;
        answer.OnTimer = [&] {
            HWND box = GetActiveWindow();
            // The ticks can come before the chooser is up, when this thread's active window is
            // none or still the dialog. They also go on after the answer, which must be given
            // once.
            if (!box || box == form->Handle() || answered) return;
            answered = true;
            // Posted rather than sent: the tick returns first, and the chooser's own loop then
            // handles the button as if it had been clicked.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
        };
        answer.SetInterval(50);
        form->PaBgColorClick();
        EXPECT_TRUE(answered);
        // Cancelling comes first and must leave the constant itself in place, which is also the
        // starting point of the round with OK.
        if (button == IDCANCEL) {
            EXPECT_EQ(form->PaBgColor.Color(), clBtnFace);
        }
    }
    // OK was pressed without choosing anything, so the chooser returns the colour it was opened
    // with. GetSysColor gives the plain value of that system colour, which replaces the constant,
    // and the text colour is worked out from the plain value.
    const TColor chosen = static_cast<TColor>(GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(form->PaBgColor.Color(), chosen);
    EXPECT_EQ(form->PaBgColor.Font.Color, ContrastColor(chosen));
}

// The colour of a pixel of the status label as the screen shows it.
COLORREF labelPixel(TFmCfg& form, int x, int y) {
    // Reads through a device context of the label's own window, so x and y count from the label's
    // client corner. The context has to be released with the same window handle it was taken for.
    HDC dc = GetDC(form.LbScroll.Handle());
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(form.LbScroll.Handle(), dc);
    return color;
}

TEST(CfgDialog, TheStatusLineRunsFromTheRightAndGoesOnWhereItWasWhenTheTextChanges) {
    DialogFiles files;
    auto form = files.open();
    form->Show();
    // The dialog's own timer would move the text between the calls below. With it stopped, each
    // step comes from a direct call and the position can be calculated.
    form->Timer1.SetEnabled(false);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
    const int width = form->LbScroll.Width();
    // Emptying the text makes the next tick take the prompt and start it from the right edge,
    // whatever has run before the timer was stopped.
    form->FScrollText = "";
    form->Timer1Timer();
    EXPECT_EQ(form->FScrollText, kPrompt);
    // One tick moves the text 4 pixels to the left, from the label's width to width - 4.
    EXPECT_EQ(form->FScrollPos, width - 4);
    for (int i = 0; i < 30; ++i) form->Timer1Timer();
    // 30 more ticks of 4 pixels make 120, and with the 4 of the first tick the text now begins at
    // width - 124.
    EXPECT_EQ(form->FScrollPos, width - 124);
    // The text is drawn in aqua on black, straight on the label.
    bool aqua = false;
    // Searches from 4 pixels inside the text's left end to the right edge. One pixel of pure aqua
    // is enough, since the edges of the letters may be drawn in other shades.
    for (int x = width - 120; x < width && !aqua; ++x)
        for (int y = 0; y < form->LbScroll.Height() && !aqua; ++y) aqua = labelPixel(*form, x, y) == RGB(0, 255, 255);
    EXPECT_TRUE(aqua);
    // The text has not come as far as the label's left end, so this pixel is still plain
    // background.
    EXPECT_EQ(labelPixel(*form, 1, 1), RGB(0, 0, 0));

    Application.Hint = "画像の切り替え時間を設定します。";
    form->AppHint();
    EXPECT_EQ(form->FScrollText, "画像の切り替え時間を設定します。");
    form->Timer1Timer();
    // The new text carries on from the old position: 124 and one more tick make 128. Starting it
    // again from the right edge would give width - 4.
    EXPECT_EQ(form->FScrollPos, width - 128);
    Application.Hint = "";
    // An empty hint leaves the text empty until the next tick, which brings the prompt back.
    form->AppHint();
    form->Timer1Timer();
    EXPECT_EQ(form->FScrollText, kPrompt);
}

TEST(CfgDialog, TheHintFollowsThePointerToTheNearestControlWithAHint) {
    DialogFiles files;
    auto form = files.open();
    form->Show();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
    // Moves the real pointer to a control and updates the hint at once, without waiting for the
    // application to notice. A negative x stands for the middle of the control; the height is its
    // middle in either case.
    const auto pointAt = [&](TWinControl& control, int x = -1) {
        POINT center{x >= 0 ? x : control.Width() / 2, control.Height() / 2};
        ClientToScreen(control.Handle(), &center);
        SetCursorPos(center.x, center.y);
        UpdateHint();
    };
    pointAt(form->BtnDel);
    EXPECT_EQ(Application.Hint, "指定した画像ファイルをリストからクリアします。");
    EXPECT_EQ(form->FScrollText, Application.Hint);
    EXPECT_EQ(ShownTooltip(), "");  // hints starting with "|" show no tooltip
    // Aims 8 pixels from the panel's right edge, the end where the number of files stands.
    pointAt(form->PaBase, form->PaBase.Width() - 8);
    EXPECT_EQ(Application.Hint, "右側の数値はリストに表示されているファイル数です。");
    pointAt(form->BmpListBox);
    EXPECT_EQ(Application.Hint, "表示する画像ファイルの一覧です。");
    pointAt(form->Panel1);  // no hint of its own, nor has the form
    EXPECT_EQ(Application.Hint, "");
    EXPECT_EQ(form->FScrollText, "");
    // The page has to be in front before its controls can be under the pointer. Label3 has no
    // hint, so it gives an empty one, while the field beside it has its own.
    form->PageControl1.SetActivePageIndex(1);
    pointAt(form->Label3);
    EXPECT_EQ(Application.Hint, "");
    pointAt(form->SpinTime);
    EXPECT_EQ(Application.Hint, "画像の切り替え時間を設定します。");
}

TEST(CfgDialog, AHintWithATooltipPartShowsItAsATooltip) {
    TForm form;
    form.SetBounds(10, 10, 200, 100);
    TButton button;
    button.SetParent(&form);
    button.SetBounds(10, 10, 80, 24);
    // Both parts are present here: "削除" goes to the tooltip, the text after the bar to
    // Application.Hint.
    button.Hint = "削除|グループを削除します。";
    form.Show();
    button.Handle();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form.Handle()) != FALSE; }));
    // The middle of the 80 by 24 button, in its own coordinates, before ClientToScreen turns it
    // into a place on the screen.
    POINT center{40, 12};
    ClientToScreen(button.Handle(), &center);
    SetCursorPos(center.x, center.y);
    // The pause is shared by the whole application, so the old value is put back at the end. 30000
    // milliseconds keep the tooltip from expiring while the first part waits for it.
    const int hidePause = Application.HintHidePause;
    Application.HintHidePause = 30000;
    EXPECT_TRUE(waitFor([] { return ShownTooltip() == "削除"; }));
    EXPECT_EQ(Application.Hint, "グループを削除します。");
    // The form starts at 10, 10, so the corner of the screen lies outside it and the tooltip has
    // to go because the pointer left.
    SetCursorPos(0, 0);
    EXPECT_TRUE(waitFor([] { return ShownTooltip().empty(); }));
    // Back over the button, the tooltip stays up for HintHidePause only.
    Application.HintHidePause = 300;
    SetCursorPos(center.x, center.y);
    // The pointer stays on the button this time. The tooltip appears and then goes by its own
    // pause of 300 milliseconds, while the status line's hint remains.
    EXPECT_TRUE(waitFor([] { return ShownTooltip() == "削除"; }));
    EXPECT_TRUE(waitFor([] { return ShownTooltip().empty(); }));
    EXPECT_EQ(Application.Hint, "グループを削除します。");
    Application.HintHidePause = hidePause;
}

}  // namespace

namespace {

TEST(CfgDialog, TheChangeTimeFieldStepsWithinItsBoundsAndClampsWhatWasTypedOnLeaving) {
    DialogFiles files;
    auto form = files.open();
    form->Show();
    form->PageControl1.SetActivePageIndex(1);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->SpinTime.Handle()) != FALSE; }));
    HWND field = form->SpinTime.Handle();
    SetFocus(field);
    // Without stored settings the field starts at 20, so one step up gives 21.
    SendMessageW(field, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(form->SpinTime.Value(), 21);
    form->SpinTime.SetValue(300);
    // A step up at the upper bound of 300 changes nothing, and neither does a step down at 10
    // further below. A value set from code is clamped as well: 5 becomes 10.
    SendMessageW(field, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(form->SpinTime.Value(), 300);
    form->SpinTime.SetValue(5);
    EXPECT_EQ(form->SpinTime.Value(), 10);
    SendMessageW(field, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(form->SpinTime.Value(), 10);
    // The arrows beside the text.
    HWND arrows = GetWindow(field, GW_CHILD);
    // The arrows are a child window of the field, which is why their notification below goes to
    // the field and not to the page.
    ASSERT_NE(arrows, nullptr);
    // The message an up-down control sends its parent before it changes, filled in by hand. With a
    // delta of 1 the value goes from 10 to 11.
    NMUPDOWN up{};
    up.hdr.hwndFrom = arrows;
    up.hdr.code = UDN_DELTAPOS;
    up.iDelta = 1;
    SendMessageW(field, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&up));
    EXPECT_EQ(form->SpinTime.Value(), 11);

    form->SpinTime.SetText("999");
    // Typed text is left alone while the field has the focus, even beyond the bound, so that a
    // number can be typed digit by digit. Leaving the field brings 999 down to 300 in the text
    // itself.
    EXPECT_EQ(form->SpinTime.Value(), 999);
    SetFocus(form->SizeComboBox.Handle());
    EXPECT_EQ(form->SpinTime.Text(), "300");
}

TEST(CfgDialog, ALabelsAcceleratorFocusesItsControl) {
    DialogFiles files;
    auto form = files.open();
    form->Show();
    form->PageControl1.SetActivePageIndex(1);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->SpinTime.Handle()) != FALSE; }));
    // Starts from another control of the same page, so that the first accelerator has a focus to
    // move. The form must be the active window for GetFocus to mean anything here.
    SetFocus(form->SizeComboBox.Handle());
    ASSERT_EQ(GetActiveWindow(), form->Handle());
    // Posted so that it passes through the message loop like a real key. In the last argument bit
    // 29 says that Alt is held down and the low bits give a repeat count of 1; without bit 29 it
    // would not count as an Alt combination.
    PostMessageW(GetFocus(), WM_SYSCHAR, 't', 0x20000001);
    EXPECT_TRUE(waitFor([&] { return GetFocus() == form->SpinTime.Handle(); }));
    PostMessageW(GetFocus(), WM_SYSCHAR, 's', 0x20000001);
    EXPECT_TRUE(waitFor([&] { return GetFocus() == form->SizeComboBox.Handle(); }));
    PostMessageW(GetFocus(), WM_SYSCHAR, 'b', 0x20000001);
    EXPECT_TRUE(waitFor([&] { return GetFocus() == form->PaBgColor.Handle(); }));
}

// The monitors setting below the orientation check box on the "詳細" page: its
// label, drop-down list and check box at their places, after it in Tab order.
TEST(CfgDialog, ShowsTheMonitorsControlsAtTheirPlaces) {
    DialogFiles files;
    auto form = files.open();
    EXPECT_EQ(form->Label4.Parent(), &form->TabSheet3);
    EXPECT_EQ(form->Label4.Left(), ScaleByDpi(8));
    EXPECT_EQ(form->Label4.Top(), ScaleByDpi(30));
    EXPECT_EQ(form->Label4.Caption(), "複数モニターの表示:(&M)");
    const TComboBox& monitors = form->MonitorsComboBox;
    EXPECT_EQ(monitors.Parent(), &form->TabSheet3);
    EXPECT_EQ(monitors.Left(), ScaleByDpi(152));
    EXPECT_EQ(monitors.Top(), ScaleByDpi(26));
    EXPECT_EQ(monitors.Width(), ScaleByDpi(201));
    EXPECT_EQ(monitors.Hint, "|複数のモニターでの画像の表示方法を設定します。");
    ASSERT_EQ(form->MonitorsComboBox.Count(), 3);
    EXPECT_EQ(form->MonitorsComboBox.Strings(0), "主モニターだけに表示");
    EXPECT_EQ(form->MonitorsComboBox.Strings(1), "すべてのモニターに同じ画像");
    EXPECT_EQ(form->MonitorsComboBox.Strings(2), "モニターごとに別の画像");
    // The low two bits of a combo box's style are its kind. The value 3 is the list that takes no
    // typed text, so the user cannot enter anything but the offered entries.
    EXPECT_EQ(GetWindowLongW(form->MonitorsComboBox.Handle(), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    const TCheckBox& match = form->CbMatchShape;
    EXPECT_EQ(match.Parent(), &form->TabSheet3);
    EXPECT_EQ(match.Left(), ScaleByDpi(8));
    EXPECT_EQ(match.Top(), ScaleByDpi(50));
    EXPECT_EQ(match.Width(), ScaleByDpi(345));
    EXPECT_EQ(match.Height(), ScaleByDpi(17));
    EXPECT_EQ(match.Caption(), "縦長の画像は縦長のモニターに表示する(&V)");
    EXPECT_EQ(match.Hint, "|モニターの向きに合う画像を選んで表示します。");
    // Sibling order is Tab order, and the label has to stand directly before its list: the label's
    // accelerator goes to the control after it.
    EXPECT_EQ(GetWindow(form->CbAutoRotate.Handle(), GW_HWNDNEXT), form->Label4.Handle());
    EXPECT_EQ(GetWindow(form->Label4.Handle(), GW_HWNDNEXT), form->MonitorsComboBox.Handle());
    EXPECT_EQ(GetWindow(form->MonitorsComboBox.Handle(), GW_HWNDNEXT), form->CbMatchShape.Handle());
    // Within the page.
    RECT page{}, box{};
    GetClientRect(form->TabSheet3.Handle(), &page);
    GetWindowRect(form->CbMatchShape.Handle(), &box);
    // GetWindowRect gives screen coordinates while the page's client area starts at 0, 0. Treating
    // the rectangle as two points converts both corners at once, after which the bottoms can be
    // compared.
    MapWindowPoints(HWND_DESKTOP, form->TabSheet3.Handle(), reinterpret_cast<POINT*>(&box), 2);
    EXPECT_LE(box.bottom, page.bottom);
}

// The stored entry is chosen (2 without the key), the check box is enabled only
// while entry 2 is chosen, and closing writes both after AutoRotate.
TEST(CfgDialog, TheMonitorsSettingReadsWritesAndEnablesTheShapeCheckBox) {
    // The third case starts at entry 1 with the box checked but disabled; choosing entry 2 enables
    // it, and the click then writes MatchShape=0. The last one shows no entry for the unknown 7
    // and writes -1. A disabled box keeps its check mark and is still written.
    const struct {
        std::vector<std::string> stored;
        int entry;
        bool checked;
        int choose;  // the entry the user chooses, -1 for none
        bool click;
        bool enabled;  // the check box at closing
        const char* written;
    } cases[] = {
        {{}, 2, true, -1, false, true, "Monitors=2\r\nMatchShape=1\r\nOrder=0"},
        {{"Monitors=0", "MatchShape=0"}, 0, false, -1, false, false, "Monitors=0\r\nMatchShape=0\r\nOrder=0"},
        {{"Monitors=1"}, 1, true, 2, true, true, "Monitors=2\r\nMatchShape=0\r\nOrder=0"},
        {{"Monitors=2", "MatchShape=0"}, 2, false, 0, false, false, "Monitors=0\r\nMatchShape=0\r\nOrder=0"},
        {{"Monitors=7"}, -1, true, -1, false, false, "Monitors=-1\r\nMatchShape=1\r\nOrder=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.empty() ? "no keys" : c.stored.front());
        DialogFiles files;
        files.writeGroup(0, "標準", {});
        std::vector<std::string> lines{"[Show]", "BackColor=clRed", "Size=1", "AutoRotate=1"};
        lines.insert(lines.end(), c.stored.begin(), c.stored.end());
        lines.insert(lines.end(), {"[File]", "GroupName=標準", "[Time]", "Count=40"});
        files.writeSettings(lines);
        auto form = files.open();
        form->Show();
        form->PageControl1.SetActivePageIndex(2);
        EXPECT_EQ(form->MonitorsComboBox.ItemIndex(), c.entry);
        EXPECT_EQ(form->CbMatchShape.Checked(), c.checked);
        // Depends on the stored entry alone, before the user has done anything: the creation has
        // to set the enabled state too, not just the change handler.
        EXPECT_EQ(IsWindowEnabled(form->CbMatchShape.Handle()) != FALSE, c.entry == 2);
        if (c.choose >= 0) {
            // As the user chooses: the list's selection, then its notification.
            HWND list = form->MonitorsComboBox.Handle();
            // Setting the selection by message does not make Windows send CBN_SELCHANGE, so the
            // notification follows by hand, to the list's parent as Windows would send it. Without
            // it the check box would keep its old state.
            SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(c.choose), 0);
            SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(list));
        }
        EXPECT_EQ(IsWindowEnabled(form->CbMatchShape.Handle()) != FALSE, c.enabled);
        if (c.click) SendMessageW(form->CbMatchShape.Handle(), BM_CLICK, 0, 0);
        form->BtnOKClick();
        // The stored keys end the section or are completed there, so Order, Fade, Motion and
        // Caption follow in this order in every case.
        EXPECT_EQ(files.settings(), std::string("[Show]\r\nBackColor=clRed\r\nSize=1\r\nAutoRotate=1\r\n") + c.written +
                                        "\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\nGroupName=標準\r\n"
                                        "FolderEntries=0\r\n[Time]\r\nCount=40\r\n");
    }
}

// The transition row under the shape check box; the stored fade time chooses its
// entry, a time not in the list shows none and is written back unchanged.
TEST(CfgDialog, TheTransitionListReadsAndWritesTheFadeTime) {
    // The stored number counts tenths of a second: 5, 10 and 20 are the entries of 0.5, 1 and 2
    // seconds, and 0 is none. Fade=7 fits no entry and is written back as 7, unlike an unknown
    // Monitors value, which becomes -1. Choosing an entry replaces an unknown time, as 33 becoming
    // 0 shows.
    const struct {
        const char* stored;  // nullptr: no key
        int entry;
        int choose;  // the entry the user chooses, -1 for none
        const char* written;
    } cases[] = {
        {nullptr, 0, -1, "0"},   {"Fade=10", 2, -1, "10"}, {"Fade=5", 1, 3, "20"},
        {"Fade=7", -1, -1, "7"}, {"Fade=33", -1, 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no key");
        DialogFiles files;
        files.writeGroup(0, "標準", {});
        std::vector<std::string> lines{"[Show]",       "BackColor=clRed", "Size=1",
                                       "AutoRotate=1", "Monitors=2",      "MatchShape=1"};
        if (c.stored) lines.push_back(c.stored);
        lines.insert(lines.end(), {"[File]", "GroupName=標準", "[Time]", "Count=40"});
        files.writeSettings(lines);
        auto form = files.open();
        form->Show();
        form->PageControl1.SetActivePageIndex(2);
        TComboBox& fade = form->FadeComboBox;
        EXPECT_EQ(form->Label6.Parent(), &form->TabSheet3);
        EXPECT_EQ(form->Label6.Caption(), "切り替え効果:(&E)");
        EXPECT_EQ(fade.Parent(), &form->TabSheet3);
        EXPECT_EQ(fade.Hint, "|画像を切り替えるときの効果を設定します。");
        EXPECT_GT(fade.Top(), form->OrderComboBox.Top());
        EXPECT_EQ(GetWindow(form->OrderComboBox.Handle(), GW_HWNDNEXT), form->Label6.Handle());
        EXPECT_EQ(GetWindow(form->Label6.Handle(), GW_HWNDNEXT), fade.Handle());
        EXPECT_EQ(GetWindowLongW(fade.Handle(), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
        ASSERT_EQ(fade.Count(), 4);
        EXPECT_EQ(fade.Strings(0), "なし");
        EXPECT_EQ(fade.Strings(1), "フェード (0.5 秒)");
        EXPECT_EQ(fade.Strings(2), "フェード (1 秒)");
        EXPECT_EQ(fade.Strings(3), "フェード (2 秒)");
        EXPECT_EQ(fade.ItemIndex(), c.entry);
        if (c.choose >= 0) {
            HWND list = fade.Handle();
            SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(c.choose), 0);
            SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(list));
        }
        form->BtnOKClick();
        // A stored time keeps its place; a new one comes after the order.
        const std::string fadeLine = std::string("Fade=") + c.written + "\r\n";
        EXPECT_EQ(files.settings(),
                  "[Show]\r\nBackColor=clRed\r\nSize=1\r\nAutoRotate=1\r\nMonitors=2\r\nMatchShape=1\r\n" +
                      (c.stored ? fadeLine + "Order=0\r\n" : "Order=0\r\n" + fadeLine) +
                      "Motion=0\r\nCaption=0\r\n[File]\r\nGroupName=標準\r\nFolderEntries=0\r\n[Time]\r\nCount=40\r\n");
    }
}

TEST(CfgDialog, TheMonitorsLabelsAcceleratorFocusesTheDropDownList) {
    DialogFiles files;
    auto form = files.open();
    form->Show();
    form->PageControl1.SetActivePageIndex(2);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->MonitorsComboBox.Handle()) != FALSE; }));
    // Begins on a control that neither accelerator leads to, so both steps have to move the focus.
    SetFocus(form->CbAutoRotate.Handle());
    ASSERT_EQ(GetActiveWindow(), form->Handle());
    PostMessageW(GetFocus(), WM_SYSCHAR, 'm', 0x20000001);
    EXPECT_TRUE(waitFor([&] { return GetFocus() == form->MonitorsComboBox.Handle(); }));
    // The shape check box can take the focus because the default entry 2 keeps it enabled; a
    // disabled control would not get it.
    PostMessageW(GetFocus(), WM_SYSCHAR, 'v', 0x20000001);
    EXPECT_TRUE(waitFor([&] { return GetFocus() == form->CbMatchShape.Handle(); }));
}

// The order below the shape check box on the "詳細" page: its label and drop-down
// list at their places, next in Tab order, the label's accelerator focusing the list.
TEST(CfgDialog, ShowsTheOrderControlsAtTheirPlaces) {
    DialogFiles files;
    auto form = files.open();
    EXPECT_EQ(form->Label5.Parent(), &form->TabSheet3);
    EXPECT_EQ(form->Label5.Left(), ScaleByDpi(8));
    EXPECT_EQ(form->Label5.Top(), ScaleByDpi(75));
    EXPECT_EQ(form->Label5.Caption(), "表示順:(&O)");
    TComboBox& order = form->OrderComboBox;
    EXPECT_EQ(order.Parent(), &form->TabSheet3);
    EXPECT_EQ(order.Left(), ScaleByDpi(152));
    EXPECT_EQ(order.Top(), ScaleByDpi(71));
    EXPECT_EQ(order.Width(), ScaleByDpi(201));
    EXPECT_EQ(order.Hint, "|画像を表示する順番を設定します。");
    ASSERT_EQ(order.Count(), 3);
    EXPECT_EQ(order.Strings(0), "一覧の順 (毎回最初から)");
    EXPECT_EQ(order.Strings(1), "一覧の順 (前回の続きから)");
    EXPECT_EQ(order.Strings(2), "ランダム (すべて表示してから繰り返す)");
    EXPECT_EQ(GetWindowLongW(order.Handle(), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    EXPECT_EQ(GetWindow(form->CbMatchShape.Handle(), GW_HWNDNEXT), form->Label5.Handle());
    EXPECT_EQ(GetWindow(form->Label5.Handle(), GW_HWNDNEXT), order.Handle());
    RECT page{}, box{};
    GetClientRect(form->TabSheet3.Handle(), &page);
    GetWindowRect(order.Handle(), &box);
    // Brings the list's corners into the page's coordinates, so that its lower edge can be
    // compared with the page's.
    MapWindowPoints(HWND_DESKTOP, form->TabSheet3.Handle(), reinterpret_cast<POINT*>(&box), 2);
    EXPECT_LE(box.bottom, page.bottom);

    form->Show();
    form->PageControl1.SetActivePageIndex(2);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(order.Handle()) != FALSE; }));
    // The first control of the page takes the focus, and "O" then has to move it past the rows
    // between to the list.
    SetFocus(form->CbAutoRotate.Handle());
    ASSERT_EQ(GetActiveWindow(), form->Handle());
    PostMessageW(GetFocus(), WM_SYSCHAR, 'o', 0x20000001);
    EXPECT_TRUE(waitFor([&] { return GetFocus() == order.Handle(); }));
}

// The stored entry is chosen (0 without the key, none for another value), and
// closing writes the entry left chosen after MatchShape.
TEST(CfgDialog, TheOrderSettingReadsAndWritesOrder) {
    // Order=5 matches none of the three entries, so the list shows none and -1 is written. The
    // unknown value is not kept, in contrast to the transition time.
    const struct {
        const char* stored;
        int entry;
        int choose;  // the entry the user chooses, -1 for none
        const char* written;
    } cases[] = {
        {nullptr, 0, -1, "0"},  {"Order=1", 1, -1, "1"},   {"Order=2", 2, 0, "0"},
        {"Order=0", 0, 2, "2"}, {"Order=5", -1, -1, "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no key");
        DialogFiles files;
        files.writeGroup(0, "標準", {});
        std::vector<std::string> lines{"[Show]", "BackColor=clRed", "Size=1"};
        if (c.stored) lines.push_back(c.stored);
        // No [Time] section is given, so closing has to add it at the end of the file, with the
        // default of 20 seconds.
        lines.insert(lines.end(), {"[File]", "GroupName=標準"});
        files.writeSettings(lines);
        auto form = files.open();
        form->Show();
        form->PageControl1.SetActivePageIndex(2);
        EXPECT_EQ(form->OrderComboBox.ItemIndex(), c.entry);
        if (c.choose >= 0) {
            HWND list = form->OrderComboBox.Handle();
            SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(c.choose), 0);
            SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(list));
        }
        form->BtnOKClick();
        const std::string written = std::string("Order=") + c.written + "\r\n";
        // A stored Order stays right after Size and the missing keys are added behind it. Without
        // one it takes its turn among the added keys, after MatchShape. The line thus appears once
        // in either case, in one of two places.
        EXPECT_EQ(files.settings(),
                  "[Show]\r\nBackColor=clRed\r\nSize=1\r\n" + (c.stored ? written : std::string()) +
                      "AutoRotate=1\r\nMonitors=2\r\nMatchShape=1\r\n" + (c.stored ? std::string() : written) +
                      "Fade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\nGroupName=標準\r\nFolderEntries=0\r\n"
                      "[Time]\r\nCount=20\r\n");
    }
}

// Per-monitor DPI: Windows tells the dialog when it lands on a monitor of another DPI;
// every control then takes its place and font at that DPI, and back again.
// The motion, caption and folder-drop rows under the transition row, last on the
// "詳細" page: their labels, hints and entries, Tab order following the page's rows,
// every row inside the page, and each label's accelerator focusing its list. A list
// wider than its box drops down wide enough for its longest entry.
TEST(CfgDialog, ShowsTheMotionCaptionAndFolderDropRowsAtTheirPlaces) {
    DialogFiles files;
    auto form = files.open();
    // One description for three rows, so that they are checked alike. The label and the box are
    // references into the form, which has to outlive the table. The tops are design units, 24
    // apart.
    const struct {
        TLabel& label;
        TComboBox& box;
        int top;
        const char* caption;
        const char* hint;
        std::vector<std::string> entries;
        char accelerator;
    } rows[] = {
        {form->Label7,
         form->MotionComboBox,
         119,
         "動き:(&K)",
         "|表示中の画像をゆっくり拡大・移動します。",
         {"なし", "ゆっくりズーム (弱)", "ゆっくりズーム (強)"},
         'k'},
        {form->Label8,
         form->CaptionComboBox,
         143,
         "画像の説明:(&D)",
         "|画像の撮影日やフォルダー名を画面の隅に表示します。",
         {"なし", "撮影日", "撮影日とフォルダー名", "ファイル名"},
         'd'},
        {form->Label9,
         form->FolderDropComboBox,
         167,
         "フォルダーのドロップ:(&F)",
         "|フォルダーをドロップしたときに、中の画像を一覧に追加するか、フォルダーそのものを登録して表示のたびに読み直す"
         "かを設定します。",
         {"中の画像を追加する", "フォルダーを登録する (サブフォルダーと新しい画像も表示)"},
         'f'},
    };
    // Holds the window the next label has to follow. It begins with the last list of the rows
    // above and moves on to each row's own list, so the loop checks one unbroken chain.
    HWND previous = form->FadeComboBox.Handle();
    RECT page{};
    GetClientRect(form->TabSheet3.Handle(), &page);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(row.label.Parent(), &form->TabSheet3);
        EXPECT_EQ(row.label.Left(), ScaleByDpi(8));
        // A label stands 4 units below the top of its box, which brings its text level with the
        // text inside the box.
        EXPECT_EQ(row.label.Top(), ScaleByDpi(row.top + 4));
        EXPECT_EQ(row.label.Caption(), row.caption);
        EXPECT_EQ(row.box.Parent(), &form->TabSheet3);
        EXPECT_EQ(row.box.Left(), ScaleByDpi(152));
        EXPECT_EQ(row.box.Top(), ScaleByDpi(row.top));
        EXPECT_EQ(row.box.Width(), ScaleByDpi(201));
        EXPECT_EQ(row.box.Hint, row.hint);
        ASSERT_EQ(row.box.Count(), static_cast<int>(row.entries.size()));
        for (int i = 0; i < row.box.Count(); ++i) EXPECT_EQ(row.box.Strings(i), row.entries[static_cast<size_t>(i)]);
        EXPECT_EQ(row.box.ItemIndex(), 0);
        EXPECT_EQ(GetWindowLongW(row.box.Handle(), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
        EXPECT_EQ(GetWindow(previous, GW_HWNDNEXT), row.label.Handle());
        EXPECT_EQ(GetWindow(row.label.Handle(), GW_HWNDNEXT), row.box.Handle());
        previous = row.box.Handle();
        RECT box{};
        GetWindowRect(row.box.Handle(), &box);
        MapWindowPoints(HWND_DESKTOP, form->TabSheet3.Handle(), reinterpret_cast<POINT*>(&box), 2);
        // The size member has to be filled in before the call, or Windows rejects the structure.
        COMBOBOXINFO info{sizeof info};
        ASSERT_TRUE(GetComboBoxInfo(row.box.Handle(), &info));
        // Measures the closed box by its text field, added to its top edge, so that the height of
        // the drop-down part does not come into it.
        EXPECT_LE(box.top + (info.rcItem.bottom - info.rcItem.top), page.bottom);
    }
    // Nothing follows the folder row's list: it is the last control of the page.
    EXPECT_EQ(GetWindow(previous, GW_HWNDNEXT), nullptr);

    form->Show();
    form->PageControl1.SetActivePageIndex(2);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        ASSERT_TRUE(waitFor([&] { return IsWindowVisible(row.box.Handle()) != FALSE; }));
        // Each round starts from the same check box, so a focus left over from the row before
        // cannot pass for a success.
        SetFocus(form->CbAutoRotate.Handle());
        ASSERT_EQ(GetActiveWindow(), form->Handle());
        PostMessageW(GetFocus(), WM_SYSCHAR, static_cast<WPARAM>(row.accelerator), 0x20000001);
        EXPECT_TRUE(waitFor([&] { return GetFocus() == row.box.Handle(); }));
    }
    // The folder drop's second entry does not fit its box: its list does.
    HWND folderDrop = form->FolderDropComboBox.Handle();
    // Opened and closed again around the question, so the width is that of a list which has really
    // dropped down.
    SendMessageW(folderDrop, CB_SHOWDROPDOWN, TRUE, 0);
    const LRESULT dropped = SendMessageW(folderDrop, CB_GETDROPPEDWIDTH, 0, 0);
    SendMessageW(folderDrop, CB_SHOWDROPDOWN, FALSE, 0);
    HDC dc = GetDC(folderDrop);
    // The text has to be measured in the box's own font, as a fresh device context starts with the
    // system's. The former font is put back before the context is released.
    HGDIOBJ held = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(folderDrop, WM_GETFONT, 0, 0)));
    const std::wstring longest = L"フォルダーを登録する (サブフォルダーと新しい画像も表示)";
    SIZE extent{};
    GetTextExtentPoint32W(dc, longest.c_str(), static_cast<int>(longest.size()), &extent);
    SelectObject(dc, held);
    ReleaseDC(folderDrop, dc);
    // Makes sure the case is a real one: if the entry fitted its box, a list of the box's width
    // would do and the next check would show nothing.
    EXPECT_GT(extent.cx, form->FolderDropComboBox.Width());
    EXPECT_GE(dropped, extent.cx);
}

// Each row shows its stored entry (the first without the key); a motion or caption
// not offered shows none and is written back as it was, any folder drop but 1 is
// the first entry. Closing writes the three after "Fade": Motion, FolderEntries in
// the file's section, Caption.
TEST(CfgDialog, TheMotionCaptionAndFolderDropRowsReadAndWriteTheirKeys) {
    // The fourth case holds values that are not offered: Motion=9 and Caption=-4 show no entry and
    // return unchanged, while FolderEntries=3 counts as the first entry and is written as 0. In
    // the fifth, choosing an entry replaces the kept value, so 9 becomes 0 and 5 becomes 1.
    const struct {
        std::vector<std::string> show, file;                // the stored keys of each section
        int motion, caption, folderDrop;                    // the entries shown
        int chooseMotion, chooseCaption, chooseFolderDrop;  // -1: left as shown
        const char* writtenShow;
        const char* writtenFile;
    } cases[] = {
        {{}, {}, 0, 0, 0, -1, -1, -1, "Fade=0\r\nMotion=0\r\nCaption=0\r\n", "GroupName=標準\r\nFolderEntries=0\r\n"},
        {{}, {}, 0, 0, 0, 2, 3, 1, "Fade=0\r\nMotion=2\r\nCaption=3\r\n", "GroupName=標準\r\nFolderEntries=1\r\n"},
        {{"Motion=1", "Caption=2"},
         {"FolderEntries=1"},
         1,
         2,
         1,
         -1,
         -1,
         0,
         "Motion=1\r\nCaption=2\r\nFade=0\r\n",
         "GroupName=標準\r\nFolderEntries=0\r\n"},
        {{"Motion=9", "Caption=-4"},
         {"FolderEntries=3"},
         -1,
         -1,
         0,
         -1,
         -1,
         -1,
         "Motion=9\r\nCaption=-4\r\nFade=0\r\n",
         "GroupName=標準\r\nFolderEntries=0\r\n"},
        {{"Motion=9", "Caption=5"},
         {},
         -1,
         -1,
         0,
         0,
         1,
         -1,
         "Motion=0\r\nCaption=1\r\nFade=0\r\n",
         "GroupName=標準\r\nFolderEntries=0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.writtenShow) + c.writtenFile);
        DialogFiles files;
        files.writeGroup(0, "標準", {});
        std::vector<std::string> lines{"[Show]",     "BackColor=clRed", "Size=1", "AutoRotate=1",
                                       "Monitors=2", "MatchShape=1",    "Order=0"};
        // The case's keys go to the end of their own section. Stored ones therefore come before
        // the added Fade in the expected text, and missing ones after it.
        lines.insert(lines.end(), c.show.begin(), c.show.end());
        lines.insert(lines.end(), {"[File]", "GroupName=標準"});
        lines.insert(lines.end(), c.file.begin(), c.file.end());
        lines.insert(lines.end(), {"[Time]", "Count=40"});
        files.writeSettings(lines);
        auto form = files.open();
        form->Show();
        form->PageControl1.SetActivePageIndex(2);
        EXPECT_EQ(form->MotionComboBox.ItemIndex(), c.motion);
        EXPECT_EQ(form->CaptionComboBox.ItemIndex(), c.caption);
        EXPECT_EQ(form->FolderDropComboBox.ItemIndex(), c.folderDrop);
        const std::pair<TComboBox*, int> choices[] = {{&form->MotionComboBox, c.chooseMotion},
                                                      {&form->CaptionComboBox, c.chooseCaption},
                                                      {&form->FolderDropComboBox, c.chooseFolderDrop}};
        for (const auto& [box, entry] : choices) {
            // A negative entry leaves the row as the dialog showed it, which is how the values
            // written back unchanged are tested.
            if (entry < 0) continue;
            HWND list = box->Handle();
            SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
            SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(list));
        }
        form->BtnOKClick();
        // Everything outside the case's own keys must come back exactly as it was stored,
        // including the order of the sections.
        EXPECT_EQ(files.settings(),
                  std::string("[Show]\r\nBackColor=clRed\r\nSize=1\r\nAutoRotate=1\r\nMonitors=2\r\nMatchShape=1\r\n"
                              "Order=0\r\n") +
                      c.writtenShow + "[File]\r\n" + c.writtenFile + "[Time]\r\nCount=40\r\n");
    }
}

TEST(CfgDialog, ScalesItsControlsToTheDpiOfTheMonitorItMovesTo) {
    DialogFiles files;
    auto form = files.open();
    form->Show();
    const UINT base = SystemDpi();
    EXPECT_EQ(WindowDpi(form->Handle()), base) << "the bench's one monitor";
    // A control's rectangle relative to its parent, so that moving the whole window does not
    // change it and just the scaling is measured.
    auto placeOf = [](TWinControl& control) {
        RECT bounds{};
        GetWindowRect(control.Handle(), &bounds);
        MapWindowPoints(HWND_DESKTOP, GetParent(control.Handle()), reinterpret_cast<POINT*>(&bounds), 2);
        return bounds;
    };
    // The height of the font the control really uses, asked from its window. It may be negative,
    // as Windows gives character heights that way, but doubling works for either sign.
    auto fontHeight = [](TWinControl& control) {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control.Handle(), WM_GETFONT, 0, 0)), sizeof font, &font);
        return font.lfHeight;
    };
    const RECT match = placeOf(form->CbMatchShape), ok = placeOf(form->BtnOK), list = placeOf(form->BmpListBox);
    const LONG okFont = fontHeight(form->BtnOK);
    // A height of zero would still be zero when doubled, and the font checks below would pass
    // without saying anything.
    ASSERT_NE(okFont, 0);

    const UINT doubled = base * 2;
    RECT suggested{40, 30, 40 + 2 * ScaleByDpi(376), 30 + 2 * ScaleByDpi(300)};
    // Sent by hand as Windows does when a window reaches another monitor: the new DPI in both
    // halves of the first argument, the proposed window rectangle in the second.
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(doubled, doubled), reinterpret_cast<LPARAM>(&suggested));
    RECT window{};
    GetWindowRect(form->Handle(), &window);
    // The dialog has to take the proposed rectangle and not one of its own choosing.
    EXPECT_EQ(window.left, 40);
    EXPECT_EQ(window.right, suggested.right);
    const std::pair<TWinControl*, RECT> places[] = {
        {&form->CbMatchShape, match}, {&form->BtnOK, ok}, {&form->BmpListBox, list}};
    // Samples from different parents: a check box on a page, the button and the list. Twice the
    // DPI must give exactly twice the distance and size at each edge.
    for (const auto& [control, before] : places) {
        const RECT now = placeOf(*control);
        EXPECT_EQ(now.left, before.left * 2);
        EXPECT_EQ(now.top, before.top * 2);
        EXPECT_EQ(now.right, before.right * 2);
        EXPECT_EQ(now.bottom, before.bottom * 2);
    }
    EXPECT_EQ(fontHeight(form->BtnOK), okFont * 2);
    // The drop-down list is expected to use the same font height as the button, which shows that
    // controls on a page behind the front one are scaled too.
    EXPECT_EQ(fontHeight(form->MonitorsComboBox), okFont * 2);

    // Back to the first DPI with the same rectangle, as the window's size is not looked at again.
    // Place and font must return to their exact first values, so that moving to and fro does not
    // let rounding errors pile up.
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(base, base), reinterpret_cast<LPARAM>(&suggested));
    const RECT back = placeOf(form->CbMatchShape);
    EXPECT_EQ(back.left, match.left);
    EXPECT_EQ(back.bottom, match.bottom);
    EXPECT_EQ(fontHeight(form->BtnOK), okFont);
}

}  // namespace
