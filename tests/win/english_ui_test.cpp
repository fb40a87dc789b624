// The dialogs in English: every caption, entry, hint and box text is one of the
// English table's, each page's Alt keys are its own, and the controls draw with the
// system's message font. Run in the Japanese prefix with the English texts chosen,
// and in the English prefix (tests/run/english_test.sh), where they are the user's.
#include "config/UnAbout.h"
#include "config/UnCfg.h"
#include "config/Ungrp.h"
#include "tests/unit/UiLanguageScope.h"
#include "tests/win/CfgDialogSupport.h"
#include "tests/win/ModalDriver.h"
#include "vcl/Dialogs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

using namespace cfgtest;

namespace {

// Asks for each text with the language named outright, so the set is the English table even if the
// dialogs came up in another language. A set, because callers only ask whether a shown text is in
// it.
std::set<std::string> englishTexts() {
    std::set<std::string> texts;
    for (unsigned id : TextIds(TUiLanguage::English)) texts.insert(LoadStr(id, TUiLanguage::English));
    return texts;
}

// Depth first: each child is followed at once by everything beneath it. The parent itself is left
// out, so a caller that cares about the dialog's own caption has to check it separately.
std::vector<HWND> descendants(HWND parent) {
    std::vector<HWND> found;
    for (HWND child : modal::children(parent)) {
        found.push_back(child);
        const std::vector<HWND> inner = descendants(child);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

// Returns "" when the control reports no font of its own (WM_GETFONT gives null) or the font
// cannot be described; expectEnglish then skips the font check. The font still belongs to the
// control, so it must not be deleted here.
std::string faceOf(HWND window) {
    LOGFONTW font{};
    HFONT held = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    if (!held || !GetObjectW(held, sizeof font, &font)) return "";
    return codepage::narrow(font.lfFaceName);
}

std::vector<std::string> comboEntries(HWND combo) {
    std::vector<std::string> entries;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // One character more than the reported length, because CB_GETLBTEXT also writes a
        // terminating null.
        std::wstring text(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        // The message returns the length without the null, so this resize drops the terminator;
        // left in, it would make the entry differ from the table's text.
        text.resize(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        entries.push_back(codepage::narrow(text));
    }
    return entries;
}

// The Alt key letter of a caption, 0 when it has none.
char acceleratorOf(const std::string& caption) {
    // Stops one short of the end so that caption[i + 1] exists; a lone trailing ampersand is
    // therefore no Alt key, and an empty caption never enters the loop.
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        // Upper-cased so that "&new" and "&New" count as the same key. The cast to unsigned char
        // is needed because toupper is undefined for negative values, which the bytes of non-ASCII
        // text can be.
        if (caption[i + 1] != '&') return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
        // A doubled ampersand draws a literal one, so its second half is stepped over. "&&Save"
        // gives 0; without the step the second ampersand would be read as marking S.
        ++i;
    }
    return 0;
}

// Every text of the window and its children (but those the user's data fills, given
// by handle) is an English text, and every control draws with the message font.
void expectEnglish(HWND dialog, const std::set<HWND>& userData = {}) {
    const std::set<std::string> english = englishTexts();
    const std::string messageFace = codepage::narrow(SystemMessageFont().lfFaceName);
    EXPECT_TRUE(english.count(modal::textOf(dialog))) << modal::textOf(dialog);
    for (HWND window : descendants(dialog)) {
        // Leaves out the font check as well as the text check for this window. Its descendants are
        // separate items of the list and are still checked unless they are given too.
        if (userData.count(window)) continue;
        const std::string text = modal::textOf(window);
        const std::string kind = modal::classOf(window);
        SCOPED_TRACE(kind + " \"" + text + "\"");
        if (AnsiSameText(kind, "ComboBox")) {
            // A combo box is checked by all its entries rather than by its window text, so choices
            // not currently selected are covered.
            for (const std::string& entry : comboEntries(window)) EXPECT_TRUE(english.count(entry)) << entry;
        } else if (!text.empty() && !AnsiSameText(kind, "Edit") && !AnsiSameText(kind, "msctls_updown32")) {
            EXPECT_TRUE(english.count(text));
        }
        const std::string face = faceOf(window);
        if (!face.empty()) {
            EXPECT_EQ(face, messageFace);
        }
    }
}

// No two visible controls of the window share an Alt key.
void expectOwnAccelerators(const std::vector<HWND>& windows) {
    std::map<char, std::string> seen;
    for (HWND window : windows) {
        // IsWindowVisible is also false when a parent is hidden, so controls on the pages not in
        // front drop out and pages may reuse each other's letters.
        if (!IsWindowVisible(window)) continue;
        const std::string text = modal::textOf(window);
        const char key = acceleratorOf(text);
        if (!key) continue;
        // emplace leaves an existing key untouched and returns false, so on a clash seen[key]
        // still holds the first caption and the message names both.
        EXPECT_TRUE(seen.emplace(key, text).second) << "\"" << text << "\" and \"" << seen[key] << "\"";
    }
}

// A fresh fixture is built for every test, so the language scope is constructed before the body
// creates any dialog and destroyed after the body's own objects are gone.
class EnglishUi : public testing::Test {
    UiLanguageScope english_{TUiLanguage::English};
};

}  // namespace

TEST_F(EnglishUi, TheSettingsDialogsPagesAreEnglishWithAltKeysOfTheirOwn) {
    DialogFiles files;
    files.writeGroup(0, "Holiday", {"C:\\Pictures\\a.jpg"});
    auto form = files.open();
    form->Show();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
    EXPECT_EQ(modal::textOf(form->Handle()), "Tolvex Slideshow settings");
    // The status line scrolls the prompt or the status text of a hint.
    const std::set<std::string> english = englishTexts();
    ASSERT_TRUE(waitFor([&] { return !form->FScrollText.empty(); }));
    // A hint may be stored as "short|status text". The second lookup puts the bar back to find an
    // entry that has only the status part.
    EXPECT_TRUE(english.count(form->FScrollText) || english.count("|" + form->FScrollText)) << form->FScrollText;
    for (TWinControl* control :
         std::initializer_list<TWinControl*>{&form->TabSheet1,    &form->GrpCBox,       &form->BtnGrpcfg,
                                             &form->BmpListBox,   &form->PaBase,        &form->BtnAllCls,
                                             &form->BtnDel,       &form->BtnSort,       &form->BtnrevSort,
                                             &form->BtnUp,        &form->BtnDown,       &form->SpinTime,
                                             &form->SizeComboBox, &form->PaBgColor,     &form->BtnAbout,
                                             &form->BtnOK,        &form->CbAutoRotate,  &form->MonitorsComboBox,
                                             &form->CbMatchShape, &form->OrderComboBox, &form->FadeComboBox})
        EXPECT_TRUE(english.count(control->Hint)) << control->Hint;
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        // Must come before the checks below: the page in front decides which controls are visible
        // and so which Alt keys are compared, together with those outside the pages.
        form->PageControl1.SetActivePageIndex(page);
        expectEnglish(form->Handle(), {form->GrpCBox.Handle(), form->BmpListBox.Handle(), form->PaBase.Handle()});
        std::vector<HWND> shown = descendants(form->Handle());
        expectOwnAccelerators(shown);
    }
    EXPECT_EQ(form->GrpCBox.Strings(0), "Holiday") << "a name the user gave stays as it is";
}

// The driver's steps are listed in the order the boxes appear, and each handler presses the button
// that leads to the next one. Texts are stored in locals by the handlers and compared only after
// the group dialog has closed.
TEST_F(EnglishUi, TheGroupDialogAndItsBoxesAreEnglish) {
    DialogFiles files;
    files.writeGroup(0, "Default", {});
    files.writeGroup(1, "Trips", {});
    auto form = files.open();
    std::string offered, prompt, duplicate, question;
    std::vector<std::string> inputButtons, questionButtons;
    modal::Driver driver({
        {"Picture groups",
         [&](HWND dialog) {
             expectEnglish(dialog, {modal::children(dialog, "ListBox").at(0)});
             expectOwnAccelerators(descendants(dialog));
             modal::press(dialog, "&New...");
         }},
        {"New group",
         [&](HWND box) {
             offered = modal::textOf(modal::children(box, "Edit").at(0));
             prompt = modal::texts(box, "Static").at(0);
             inputButtons = modal::texts(box, "Button");
             expectEnglish(box, {modal::children(box, "Edit").at(0)});
             // Differs from the existing "Trips" only in case, so the box that follows shows that
             // names are compared without regard to case. It quotes the name as typed.
             SetWindowTextW(modal::children(box, "Edit").at(0), L"trips");
             modal::press(box, "OK");
         }},
        {"Information",
         [&](HWND box) {
             duplicate = modal::texts(box, "Static").at(1);
             modal::press(box, "OK");
         }},
        {"New group", [&](HWND box) { modal::press(box, "Cancel"); }},
        {"Picture groups",
         [&](HWND dialog) {
             // Index 1 is "Trips", the second group written above; the question checked below must
             // name it.
             SendMessageW(modal::children(dialog, "ListBox").at(0), LB_SETCURSEL, 1, 0);
             modal::press(dialog, "&Delete");
         }},
        {"Confirm",
         [&](HWND box) {
             question = modal::texts(box, "Static").at(1);
             questionButtons = modal::texts(box, "Button");
             modal::press(box, "&No");
         }},
        {"Picture groups", [&](HWND dialog) { modal::press(dialog, "&Close"); }},
    });
    // Does not return until the last step has pressed Close, so the captured texts are complete
    // from here on.
    ShowGroupDialog();
    // Checked first, since a step that never ran would leave its captured strings empty and make
    // the comparisons below misleading.
    EXPECT_TRUE(driver.Missed.empty()) << testing::PrintToString(driver.Missed);
    EXPECT_EQ(offered, "New group");
    EXPECT_EQ(prompt, "Enter the name of the new group:");
    EXPECT_EQ(inputButtons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(duplicate, "A group named \"trips\" already exists.\r\rPlease enter another name.");
    EXPECT_EQ(question, "Delete the group \"Trips\"?\r\rIts list of picture files is deleted too.");
    EXPECT_EQ(questionButtons, (std::vector<std::string>{"&Yes", "&No"}));
    EXPECT_TRUE(exists(files.groupPath(1))) << "No keeps the group";
}

TEST_F(EnglishUi, TheVersionDialogIsEnglishAroundTheVersionResourcesStrings) {
    const std::string product = TOLVEX_SCR;
    // A Unix path is given Wine's drive for the root directory, so "/build/x.scr" becomes
    // "Z:/build/x.scr"; a path that already has a drive is used unchanged.
    TAboutBox box(product.size() > 0 && product[0] == '/' ? "Z:" + product : product);
    box.DoCreate();
    EXPECT_EQ(modal::textOf(box.Handle()), "About Tolvex Slideshow");
    EXPECT_EQ(modal::textOf(box.OKButton.Handle()), "OK");
    // The contact line of the English string table; the version resource's strings
    // stay as they are.
    EXPECT_EQ(modal::textOf(box.Label3.Handle()), "Tolvex support");
    EXPECT_EQ(modal::textOf(box.LbProductName.Handle()), "Tolvex スライドショー");
    // The labels the resources fill keep the resources' texts in any language.
    expectEnglish(box.Handle(), {box.LbProductName.Handle(), box.LbVersion.Handle(), box.LbCopyright.Handle(),
                                 box.Label2.Handle(), box.Label3.Handle(), box.Label4.Handle(), box.LbUrl.Handle()});
}

// Raises the question directly by its text id instead of making a save fail. LoadStr is given no
// language here, so the text follows the one the fixture chose.
TEST_F(EnglishUi, TheCloseQuestionAfterAFailedSaveIsEnglish) {
    std::string text, caption;
    std::vector<std::string> buttons;
    modal::Driver driver({{"Confirm", [&](HWND box) {
                               text = modal::texts(box, "Static").at(1);
                               buttons = modal::texts(box, "Button");
                               modal::press(box, "&No");
                           }}});
    // Blocks until the driver presses No, so the captured text and buttons are filled in by the
    // time the lines below read them.
    EXPECT_EQ(MessageDlg(LoadStr(IDS_CLOSE_UNSAVED_QUESTION), mtConfirmation, {mbYes, mbNo}, 0, mbNo), mrNo);
    EXPECT_TRUE(driver.Missed.empty()) << testing::PrintToString(driver.Missed);
    EXPECT_EQ(text, "The settings could not be saved. Close without saving?");
    EXPECT_EQ(buttons, (std::vector<std::string>{"&Yes", "&No"}));
}
