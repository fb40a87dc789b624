// The message box and the input box under Wine: captions, texts, buttons, the
// default and cancel keys, the byte limit of the input field, and timers and idle
// handlers running while a box is open.
#include "vcl/Dialogs.h"
#include "base/CodePage.h"
#include "tests/win/ModalDriver.h"

#include <gtest/gtest.h>

namespace {

using modal::Step;
using Texts = std::vector<std::string>;

// Opens real modal boxes and answers them from within. MessageDlg and InputQuery return only once
// their box is answered, so each test first sets up a modal::Driver with steps, each pairing a
// caption with an action to run on that box. The action copies what it needs into locals of the
// test and then presses a button, posts a key or closes the box. The checks on those copies follow
// after the call has returned, together with one that driver.Missed is empty.
struct Seen {
    Texts statics, buttons;
    HICON icon = nullptr;
    RECT bounds{};
    std::string edit;
};

// Has to run before the box is answered, since it reads live windows. Fields without a matching
// control keep their defaults: a message box leaves edit empty, an input box leaves icon null.
Seen look(HWND box) {
    Seen seen;
    seen.statics = modal::texts(box, "Static");
    seen.buttons = modal::texts(box, "Button");
    // A static that shows text answers STM_GETICON with null, so only one that holds an icon sets
    // the field.
    for (HWND child : modal::children(box, "Static"))
        if (HICON icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0))) seen.icon = icon;
    for (HWND edit : modal::children(box, "Edit")) seen.edit = modal::textOf(edit);
    GetWindowRect(box, &seen.bounds);
    return seen;
}

TEST(MessageDlg, InformationBoxIsCaptionedWithItsIconAndOneOkButton) {
    Seen seen;
    modal::Driver driver({{"情報", [&](HWND box) {
                               seen = look(box);
                               modal::press(box, "OK");
                           }}});
    const std::string text = "[ 旅行 ]のグループ名は既に登録されています。\r\r別名で入力して下さい。";
    EXPECT_EQ(MessageDlg(text, mtInformation, {mbOK}, 0), mrOk);
    ASSERT_TRUE(driver.Missed.empty());
    EXPECT_EQ(seen.buttons, Texts{"OK"});
    // The icon sits in a static of its own, which comes first and has no text. The two carriage
    // returns in the message must come through unchanged.
    EXPECT_EQ(seen.statics, (Texts{"", text}));
    EXPECT_NE(seen.icon, nullptr);
    // Centred on the screen, give or take a pixel of rounding.
    EXPECT_NEAR((seen.bounds.left + seen.bounds.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((seen.bounds.top + seen.bounds.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

TEST(MessageDlg, ConfirmationBoxAnswersByButtonKeyAndCloseBox) {
    struct Case {
        const char* how;
        std::function<void(HWND)> answer;
        TModalResult expected;
    };
    // Yes is the default button, so Enter gives mrYes. The box has no cancel button, and Esc and
    // the close box count as No.
    const Case cases[] = {
        {"yes button", [](HWND box) { modal::press(box, "はい(&Y)"); }, mrYes},
        {"no button", [](HWND box) { modal::press(box, "いいえ(&N)"); }, mrNo},
        {"Enter", [](HWND) { modal::postKey(VK_RETURN); }, mrYes},
        {"Esc", [](HWND) { modal::postKey(VK_ESCAPE); }, mrNo},
        {"close box", [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, mrNo},
    };
    for (const Case& c : cases) {
        Seen seen;
        modal::Driver driver({{"確認", [&](HWND box) {
                                   seen = look(box);
                                   c.answer(box);
                               }}});
        EXPECT_EQ(MessageDlg("[旅行]グループを削除しますか？", mtConfirmation, {mbYes, mbNo}, 0), c.expected) << c.how;
        EXPECT_TRUE(driver.Missed.empty()) << c.how;
        EXPECT_EQ(seen.buttons, (Texts{"はい(&Y)", "いいえ(&N)"})) << c.how;
        EXPECT_NE(seen.icon, nullptr) << c.how;
    }
}

// One driver serves both boxes, with a step for each caption. Both boxes have only an OK button,
// so the caption and the icon can come only from the kind of message.
TEST(MessageDlg, TheIconsDifferByKind) {
    HICON information = nullptr, question = nullptr;
    modal::Driver driver({{"情報",
                           [&](HWND box) {
                               information = look(box).icon;
                               modal::press(box, "OK");
                           }},
                          {"確認", [&](HWND box) {
                               question = look(box).icon;
                               modal::press(box, "OK");
                           }}});
    MessageDlg("a", mtInformation, {mbOK});
    MessageDlg("b", mtConfirmation, {mbOK});
    ASSERT_TRUE(driver.Missed.empty());
    // LoadIconW with a null instance returns the shared system icon, the same handle at each call,
    // so comparing handles is enough.
    EXPECT_EQ(information, LoadIconW(nullptr, IDI_INFORMATION));
    EXPECT_EQ(question, LoadIconW(nullptr, IDI_QUESTION));
}

TEST(MessageDlg, TimersAndIdleHandlersRunWhileTheBoxIsOpen) {
    int ticks = 0, idles = 0;
    TTimer timer;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(10);
    Application.IdleHandlers.push_back([&] { ++idles; });
    // The value -1 means that the counts at opening are not yet taken.
    int ticksAtOpen = -1, idlesAtOpen = -1;
    modal::Driver driver({{"情報", [&](HWND box) { modal::press(box, "OK"); },
                           [&] {
                               // The first call takes the counts as the baseline, so ticks from
                               // before the box do not help. With 2 ticks at that point, the
                               // condition holds from tick 7 on, provided an idle handler has run
                               // as well.
                               if (ticksAtOpen < 0) ticksAtOpen = ticks, idlesAtOpen = idles;
                               return ticks >= ticksAtOpen + 5 && idles > idlesAtOpen;
                           }}});
    MessageDlg("a", mtInformation, {mbOK});
    // The handler refers to the local idles, so it must leave the application's list before this
    // function ends.
    Application.IdleHandlers.pop_back();
    EXPECT_TRUE(driver.Missed.empty());
}

TEST(InputQuery, ShowsPromptAndValueAndAnswersByButtonAndKey) {
    struct Case {
        const char* how;
        std::function<void(HWND)> answer;
        bool confirmed;
        std::string value;
    };
    const auto typeThenPress = [](const std::string& button) {
        // The returned handler keeps its own copy of the button text, as the parameter is gone by
        // the time the box opens.
        return [button](HWND box) {
            SetWindowTextW(modal::children(box, "Edit").at(0), L"旅行");
            modal::press(box, button);
        };
    };
    // The cancel case types a new name first, which shows that the typed text is dropped and value
    // stays as it was.
    const Case cases[] = {
        {"OK", typeThenPress("OK"), true, "旅行"},
        {"cancel", typeThenPress("キャンセル"), false, "新規グループ"},
        {"Enter", [](HWND) { modal::postKey(VK_RETURN); }, true, "新規グループ"},
        {"Esc", [](HWND) { modal::postKey(VK_ESCAPE); }, false, "新規グループ"},
        {"close box", [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, false, "新規グループ"},
    };
    for (const Case& c : cases) {
        Seen seen;
        modal::Driver driver({{"グループの新規作成", [&](HWND box) {
                                   seen = look(box);
                                   c.answer(box);
                               }}});
        // Set afresh for each case, because a confirmed box overwrites it.
        std::string value = "新規グループ";
        EXPECT_EQ(InputQuery("グループの新規作成", "新規作成するグループ名を入力して下さい。", value), c.confirmed)
            << c.how;
        EXPECT_TRUE(driver.Missed.empty()) << c.how;
        EXPECT_EQ(value, c.value) << c.how;
        EXPECT_EQ(seen.statics, Texts{"新規作成するグループ名を入力して下さい。"}) << c.how;
        EXPECT_EQ(seen.buttons, (Texts{"OK", "キャンセル"})) << c.how;
        // Read before the answer, so this is the initial value even where the case types another.
        EXPECT_EQ(seen.edit, "新規グループ") << c.how;
    }
}

// What an edit holds after typing or pasting, through the box.
std::string editAfter(const std::string& initial, const std::function<void(HWND edit)>& input) {
    std::string value = initial;
    modal::Driver driver({{"入力", [&](HWND box) {
                               HWND edit = modal::children(box, "Edit").at(0);
                               input(edit);
                               // Only OK hands the edited text back through value; a cancelled box
                               // would leave the initial one there.
                               modal::press(box, "OK");
                           }}});
    EXPECT_TRUE(InputQuery("入力", "名前", value));
    EXPECT_TRUE(driver.Missed.empty());
    return value;
}

void typeText(HWND edit, const std::wstring& text) {
    // SendMessageW returns after the edit has handled the character, so each one meets the limit
    // in turn and the text is complete before OK is pressed.
    for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
}

// The limit counts bytes in code page 932, not characters or UTF-8 bytes. Of the typed あ, 127 fill
// 254 bytes and the next would make 256; the a then takes the last byte, and b and c are refused.
TEST(InputQuery, TheFieldHoldsAtMost255BytesOfTheAnsiCodePage) {
    ASSERT_EQ(codepage::ansiCodePage(), 932);
    // Typing: double-byte characters count two, the one that no longer fits is refused.
    EXPECT_EQ(editAfter("", [](HWND edit) { typeText(edit, std::wstring(200, L'あ') + L"abc"); }),
              codepage::narrow(std::wstring(127, L'あ') + L"a"));
    // Pasting: as much of the pasted text as fits, the text after the caret kept.
    EXPECT_EQ(editAfter(std::string(250, 'x') + "yz",
                        [](HWND edit) {
                            // An empty selection between the x's and yz, so the paste replaces
                            // nothing. With 252 bytes held, い brings the text to 254 and ろ would
                            // make 256, so the rest is dropped and one byte stays unused.
                            SendMessageW(edit, EM_SETSEL, 250, 250);
                            SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"いろは"));
                        }),
              std::string(250, 'x') + "い" + "yz");
    // Single-byte text up to the limit exactly.
    EXPECT_EQ(editAfter("", [](HWND edit) { typeText(edit, std::wstring(300, L'k')); }), std::string(255, 'k'));
    // Half-width katakana are single bytes.
    EXPECT_EQ(editAfter("", [](HWND edit) { typeText(edit, std::wstring(256, L'ｱ')); }),
              codepage::narrow(std::wstring(255, L'ｱ')));
}

TEST(InputQuery, ALongerInitialValueIsKeptButDoesNotGrow) {
    const std::string initial = codepage::narrow(std::wstring(140, L'漢'));  // 280 bytes
    EXPECT_EQ(editAfter(initial,
                        [](HWND edit) {
                            // Edit positions count characters, so 140 is the end of the text
                            // although it holds 280 bytes. Being over the limit already, the field
                            // refuses even a single-byte letter but does not cut what it was
                            // given.
                            SendMessageW(edit, EM_SETSEL, 140, 140);
                            typeText(edit, L"a");
                        }),
              initial);
}

}  // namespace
