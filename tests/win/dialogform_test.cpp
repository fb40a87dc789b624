// The dialog form of the class library under Wine: its font reaches the controls,
// notifications reach the control that sent them, the Shift state holds Alt, the
// focus comes back on activation, and the Tab order is the declared one.
#include "vcl/DialogForm.h"
#include "vcl/ExtCtrlsWin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

bool waitFor(const std::function<bool()>& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Application.RunLoopUntil([&] { return condition() || std::chrono::steady_clock::now() > deadline; });
    return condition();
}

// Three focusable controls: a list on the form, a list and a button on a panel, and
// a combo box and a label on the form, declared in this order. `early` runs between
// the layout and the explicit creation of the windows, as an accessor would.
class SampleDialog : public TDialogForm {
public:
    explicit SampleDialog(const std::function<void(SampleDialog&)>& early = nullptr) {
        SetBorderStyle(bsDialog);
        SetCaption("sample");
        SetClientSize(ScaleByDpi(300), ScaleByDpi(200));
        Font.Name = "ＭＳ ゴシック";
        place(First, *this, 8, 8, 100, 60);
        place(Box, *this, 8, 72, 200, 60);
        place(Second, Box, 4, 4, 90, 50);
        place(Button, Box, 100, 4, 80, 24);
        Button.SetCaption("Button");
        place(Combo, *this, 8, 140, 120, 20);
        place(Label, *this, 140, 140, 100, 20);
        Label.SetCaption("label");
        if (early) early(*this);
        CreateWindows();
        Combo.Add("one");
        Combo.Add("two");
    }

    TListBox First;
    TPanel Box;
    TListBox Second;
    TButton Button;
    TComboBox Combo;
    TLabel Label;
};

// The keyboard state of this thread with some keys held, the state before restored.
class HeldKeys {
public:
    explicit HeldKeys(std::initializer_list<int> keys) {
        GetKeyboardState(saved_);
        BYTE state[256];
        std::copy(std::begin(saved_), std::end(saved_), std::begin(state));
        for (int key : keys) state[key] = 0x80;
        SetKeyboardState(state);
    }
    ~HeldKeys() { SetKeyboardState(saved_); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    BYTE saved_[256];
};

std::vector<HWND> tabOrder(TDialogForm& form) {
    std::vector<HWND> order;
    HWND first = GetNextDlgTabItem(form.Handle(), nullptr, FALSE);
    for (HWND item = first; item && order.size() < 10;) {
        order.push_back(item);
        item = GetNextDlgTabItem(form.Handle(), item, FALSE);
        if (item == first) break;
    }
    return order;
}

TEST(DialogForm, TheTabOrderIsTheDeclaredOneWhenAnAccessorRunsEarly) {
    const struct {
        const char* name;
        std::function<void(SampleDialog&)> early;
    } cases[] = {
        {"none", nullptr},
        {"the combo box filled", [](SampleDialog& form) { form.Combo.Add("early"); }},
        {"the list on the panel filled", [](SampleDialog& form) { form.Second.Add("early"); }},
        {"the panel's window asked for", [](SampleDialog& form) { form.Box.Handle(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SampleDialog form(c.early);
        const std::vector<HWND> expected{form.First.Handle(), form.Second.Handle(), form.Button.Handle(),
                                         form.Combo.Handle()};
        EXPECT_EQ(tabOrder(form), expected);
        // Each window was made once, as a child of its own parent.
        EXPECT_EQ(GetParent(form.Second.Handle()), form.Box.Handle());
        EXPECT_EQ(GetParent(form.Box.Handle()), form.Handle());
        EXPECT_EQ(TWinControl::FromHandle(form.Box.Handle()), &form.Box);
    }
}

TEST(DialogForm, ControlsTakeTheDialogsFontUnlessTheyHaveTheirOwn) {
    SampleDialog form;
    const LRESULT font = reinterpret_cast<LRESULT>(form.Font.Handle());
    EXPECT_EQ(SendMessageW(form.Handle(), WM_GETFONT, 0, 0), font);
    EXPECT_EQ(SendMessageW(form.First.Handle(), WM_GETFONT, 0, 0), font);
    EXPECT_EQ(SendMessageW(form.Combo.Handle(), WM_GETFONT, 0, 0), font);
}

// Each notification reaches the control that sent it, once, whether the control
// stands on the dialog or on a panel.
TEST(DialogForm, NotificationsReachTheControlThatSentThem) {
    SampleDialog form;
    int clicks = 0, changes = 0;
    form.Button.OnClick = [&] { ++clicks; };
    form.Combo.OnChange = [&] { ++changes; };
    form.Show();
    const struct {
        const char* name;
        std::function<void()> send;
        std::function<bool()> arrived;
    } cases[] = {
        {"a button on a panel clicked", [&] { SendMessageW(form.Button.Handle(), BM_CLICK, 0, 0); },
         [&] { return clicks == 1; }},
        {"a combo box on the dialog changed",
         [&] {
             SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(form.Combo.Handle()));
         },
         [&] { return changes == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        EXPECT_TRUE(waitFor(c.arrived));
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);
    // A label answers the colour of its text itself, with a brush of its parent's colour.
    HDC dc = GetDC(form.Label.Handle());
    const LRESULT brush = SendMessageW(form.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(form.Label.Handle()));
    ReleaseDC(form.Label.Handle(), dc);
    EXPECT_NE(brush, 0);
}

TEST(DialogForm, TheShiftStateHoldsShiftCtrlAndAlt) {
    SampleDialog form;
    std::vector<TShiftState> formMoves, childMoves, keyUps;
    form.OnMouseMove = [&](TShiftState shift, int, int) { formMoves.push_back(shift); };
    TGraphicChild child;
    child.BoundsRect = [] { return Rect(250, 0, 300, 50); };
    child.Visible = [] { return true; };
    child.OnMouseMove = [&](TShiftState shift, int, int) { childMoves.push_back(shift); };
    form.AddGraphicChild(child);
    form.First.OnKeyUp = [&](WORD&, TShiftState shift) { keyUps.push_back(shift); };
    form.Show();
    const struct {
        std::initializer_list<int> keys;
        TShiftState shift;
    } cases[] = {
        {{VK_MENU}, ssAlt},
        {{VK_SHIFT, VK_MENU}, ssShift | ssAlt},
        {{VK_CONTROL}, ssCtrl},
    };
    for (const auto& c : cases) {
        HeldKeys held(c.keys);
        formMoves.clear();
        childMoves.clear();
        keyUps.clear();
        SendMessageW(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
        SendMessageW(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(260, 10));
        SendMessageW(form.First.Handle(), WM_SYSKEYUP, VK_DELETE, 0xC0000001);
        ASSERT_EQ(formMoves.size(), 1u);
        ASSERT_EQ(childMoves.size(), 1u);
        ASSERT_EQ(keyUps.size(), 1u);
        EXPECT_EQ(formMoves[0], c.shift);
        EXPECT_EQ(childMoves[0], c.shift) << "over a graphic child";
        EXPECT_EQ(keyUps[0], c.shift);
    }
}

class OtherWindow : public TForm {
public:
    OtherWindow() {
        SetBorderStyle(bsSingle);
        SetBounds(400, 300, 120, 80);
    }
};

TEST(DialogForm, TheFocusComesBackToItsControlWhenTheDialogIsActivatedAgain) {
    SampleDialog form;
    form.ActiveControl = &form.Combo;
    form.Show();
    ASSERT_TRUE(waitFor([&] { return GetFocus() == form.Combo.Handle(); })) << "first activation";
    SetFocus(form.Second.Handle());
    OtherWindow other;
    other.Show();
    ASSERT_TRUE(waitFor([&] { return GetActiveWindow() == other.Handle(); }));
    EXPECT_NE(GetFocus(), form.Second.Handle());
    SetForegroundWindow(form.Handle());
    SetActiveWindow(form.Handle());
    EXPECT_TRUE(waitFor([&] { return GetFocus() == form.Second.Handle(); }));
}

}  // namespace
