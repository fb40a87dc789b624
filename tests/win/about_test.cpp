// The version dialog under Wine: its texts from the product's resources (read from
// Tolvex.scr) or its design texts (this test program has no such resources), the
// icon painted after being covered, the link handed to the shell, and closing.
#include "base/CodePage.h"
#include "config/UnAbout.h"
#include "tests/win/ModalDriver.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// The Windows path of the built screen saver (a Unix path lies on drive Z:).
std::string productFile() {
    // TOLVEX_SCR is a macro the build defines. A path that starts with a slash gets the drive in
    // front, so "/out/x.scr" becomes "Z:/out/x.scr"; any other path, an empty one included, is
    // returned as it is.
    const std::string path = TOLVEX_SCR;
    return path.size() > 0 && path[0] == '/' ? "Z:" + path : path;
}

// Runs the message loop instead of sleeping, so paints, timers and posted messages are handled
// during the wait. The loop also ends once the deadline has passed, and the condition is then
// asked once more: a timeout returns false rather than hanging. The condition is called repeatedly
// and should have no side effects that matter.
bool waitFor(const std::function<bool()>& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Application.RunLoopUntil([&] { return condition() || std::chrono::steady_clock::now() > deadline; });
    return condition();
}

// The six texts are compared as one value, so a failed expectation shows them together. They are
// filled by position, both in shown() and in the expected values: a field inserted in the middle
// shifts the ones after it.
struct LabelTexts {
    std::string productName, version, copyright, contact1, contact2, url;
    bool operator==(const LabelTexts& o) const {
        return productName == o.productName && version == o.version && copyright == o.copyright &&
               contact1 == o.contact1 && contact2 == o.contact2 && url == o.url;
    }
};

// GoogleTest finds this operator through the argument's namespace and prints both sides of a
// failed comparison with it.
std::ostream& operator<<(std::ostream& out, const LabelTexts& t) {
    return out << t.productName << " | " << t.version << " | " << t.copyright << " | " << t.contact1 << " | "
               << t.contact2 << " | " << t.url;
}

// What the label windows show.
LabelTexts shown(TAboutBox& box) {
    // The texts are asked of the windows, not of the control objects, so this is what the user
    // sees. The braces follow the field order of LabelTexts: Label3 gives contact1 and Label4
    // gives contact2.
    return {modal::textOf(box.LbProductName.Handle()), modal::textOf(box.LbVersion.Handle()),
            modal::textOf(box.LbCopyright.Handle()),   modal::textOf(box.Label3.Handle()),
            modal::textOf(box.Label4.Handle()),        modal::textOf(box.LbUrl.Handle())};
}

TEST(AboutBox, TextsComeFromTheProductsVersionResourceAndStringTable) {
    TAboutBox box(productFile());
    box.DoCreate();
    EXPECT_EQ(shown(box), (LabelTexts{"Tolvex スライドショー", "Version 1.16", "Copyright (C) 2026 Tolvex",
                                      "Tolvex サポート", "support@tolvex.example.org", "https://tolvex.example.org/"}));
    // Each label fits its text: the longer product name made its label wider.
    TAboutBox designed;
    designed.DoCreate();
    EXPECT_GT(box.LbProductName.Width(), designed.LbProductName.Width());
}

TEST(AboutBox, WithoutResourcesTheLabelsKeepTheirDesignTexts) {
    TAboutBox box;  // this test program carries no version resource and no string table
    box.DoCreate();
    EXPECT_EQ(shown(box),
              (LabelTexts{"Product Name", "LbVersion", "Copyright (C) 2026 Tolvex", "Label3", "Label4", "LbUrl"}));
    // Label2 is not part of LabelTexts, so its fixed caption is checked on its own.
    EXPECT_EQ(modal::textOf(box.Label2.Handle()), "URL   :");
}

TEST(AboutBox, FormAndButtonAsDesigned) {
    TAboutBox box;
    box.DoCreate();
    EXPECT_EQ(modal::textOf(box.Handle()), "バージョン情報");
    // The client area is measured, since the window size also depends on the frame and caption.
    // The button ends at 199 + 75 = 274 and 132 + 25 = 157, inside the 280 by 160 area.
    const TRect client = box.ClientRect();
    EXPECT_EQ(client.Width(), 280);
    EXPECT_EQ(client.Height(), 160);
    EXPECT_EQ(box.OKButton.Left(), 199);
    EXPECT_EQ(box.OKButton.Top(), 132);
    EXPECT_EQ(box.OKButton.Width(), 75);
    EXPECT_EQ(box.OKButton.Height(), 25);
    EXPECT_EQ(modal::textOf(box.OKButton.Handle()), "OK");
    EXPECT_TRUE(GetWindowLongW(box.Handle(), GWL_STYLE) & WS_SYSMENU);  // the close box
}

// The client pixels of a square of a window as the screen shows them.
std::vector<COLORREF> pixelsOf(HWND window, int left, int top, int size) {
    // Pixels go in row by row, in the same order as in expectedIcon, so the two vectors can be
    // compared directly. GetPixel gives CLR_INVALID for a point outside the clipping region, which
    // matches no real colour.
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(window);
    for (int y = top; y < top + size; ++y)
        for (int x = left; x < left + size; ++x) pixels.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return pixels;
}

// The icon drawn on the button face colour, as the dialog should show it.
std::vector<COLORREF> expectedIcon(const std::string& file) {
    // Loaded as data: the resources can be read, but none of the module's code runs.
    HMODULE module = LoadLibraryExW(codepage::widen(file).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HICON icon = static_cast<HICON>(LoadImageW(module, L"MAINICON", IMAGE_ICON, 32, 32, 0));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // The bitmap is made from the screen's context. A new memory context holds a monochrome bitmap
    // of one pixel, and a bitmap compatible with that would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    RECT all{0, 0, 32, 32};
    // The background comes first, because DrawIconEx leaves the transparent parts of the icon
    // untouched. The brush belongs to the system and is not deleted.
    FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
    DrawIconEx(memory, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) pixels.push_back(GetPixel(memory, x, y));
    // The bitmap must be out of the context before it can be deleted.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DestroyIcon(icon);
    FreeLibrary(module);
    return pixels;
}

TEST(AboutBox, TheIconIsPaintedOnEveryPaint) {
    const std::vector<COLORREF> icon = expectedIcon(productFile());
    // An icon that failed to load would leave the plain button face here, and a dialog without an
    // icon would then match it.
    ASSERT_NE(icon, std::vector<COLORREF>(icon.size(), GetSysColor(COLOR_BTNFACE)));
    TAboutBox box(productFile());
    box.DoCreate();
    box.SetBounds(100, 100, box.Width(), box.Height());
    box.Show();
    ASSERT_TRUE(waitFor([&] { return pixelsOf(box.Handle(), 16, 16, 32) == icon; }));

    // Scribbled over, then repainted: every paint draws the icon anew.
    for (int round = 0; round < 2; ++round) {
        HDC dc = GetDC(box.Handle());
        RECT area{0, 0, 60, 60};
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(box.Handle(), dc);
        // Shows that the black has really reached the icon's square, which lies from 16 to 48
        // within the 60 by 60 area. The match after the invalidation can then come only from a new
        // paint.
        ASSERT_EQ(pixelsOf(box.Handle(), 16, 16, 32), std::vector<COLORREF>(icon.size(), RGB(0, 0, 0)));
        InvalidateRect(box.Handle(), nullptr, TRUE);
        EXPECT_TRUE(waitFor([&] { return pixelsOf(box.Handle(), 16, 16, 32) == icon; })) << round;
    }
}

TEST(AboutBox, TheLinkHandsOnlyAWebAddressToTheShellOnEveryClick) {
    std::vector<std::pair<HWND, std::string>> opened;
    // The handler is replaced for the whole process, so no browser starts. It must be put back
    // before the test ends, because the new one refers to the local list of calls.
    const auto previous = ShellOpenAddress;
    ShellOpenAddress = [&](HWND owner, const std::string& address) { opened.push_back({owner, address}); };
    const auto clickTwice = [&](TAboutBox& box) {
        box.Show();
        for (int i = 0; i < 2; ++i) {
            PostMessageW(box.LbUrl.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            PostMessageW(box.LbUrl.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        }
        // A later message shows the clicks were handled.
        bool done = false;
        // A timer ends the wait for both dialogs alike. Waiting for a recorded call would not do,
        // as the second dialog is expected to make none.
        TTimer after;
        after.OnTimer = [&] { done = true; };
        after.SetInterval(50);
        waitFor([&] { return done; });
    };
    TAboutBox product(productFile());
    product.DoCreate();
    clickTwice(product);
    TAboutBox designed;  // its link label shows "LbUrl", no address
    designed.DoCreate();
    clickTwice(designed);
    ShellOpenAddress = previous;
    const std::pair<HWND, std::string> click{product.Handle(), "https://tolvex.example.org/"};
    EXPECT_EQ(opened, (std::vector<std::pair<HWND, std::string>>{click, click}));
}

TEST(AboutBox, TheLinkShowsTheHandPointer) {
    TAboutBox box;
    box.DoCreate();
    box.Show();
    SendMessageW(box.LbUrl.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(box.LbUrl.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

TEST(ShowAboutBox, RunsModallyCentredOnTheMainFormAndClosesByOkEnterOrCloseBox) {
    TForm mainForm;
    mainForm.SetBorderStyle(bsDialog);
    mainForm.SetBounds(300, 200, 400, 300);
    mainForm.Show();
    // The main form is a local of this test, so the earlier pointer is put back at the end;
    // otherwise the application would keep the address of a destroyed form.
    TForm* previousMain = Application.MainForm;
    Application.MainForm = &mainForm;
    const std::pair<const char*, std::function<void(HWND)>> ways[] = {
        {"OK", [](HWND box) { modal::press(box, "OK"); }},
        {"Enter", [](HWND) { modal::postKey(VK_RETURN); }},
        {"close box", [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }},
    };
    for (const auto& [how, close] : ways) {
        // ShowAboutBox returns after the box has closed, so the driver is set up first and takes
        // the measurements while the box is up. The main form counts as enabled at the start: a
        // handler that never ran would fail the check below.
        RECT bounds{};
        bool mainEnabled = true;
        modal::Driver driver({{"バージョン情報", [&, close = close](HWND box) {
                                   GetWindowRect(box, &bounds);
                                   mainEnabled = IsWindowEnabled(mainForm.Handle());
                                   close(box);
                               }}});
        ShowAboutBox();
        EXPECT_TRUE(driver.Missed.empty()) << how;
        EXPECT_EQ(modal::findBox("バージョン情報"), nullptr) << how;
        EXPECT_FALSE(mainEnabled) << how;
        // The main form's centre is 300 + 400 / 2 = 500 across and 200 + 300 / 2 = 350 down. One
        // pixel is allowed for the rounding when an odd difference is halved.
        EXPECT_NEAR((bounds.left + bounds.right) / 2, 500, 1) << how;
        EXPECT_NEAR((bounds.top + bounds.bottom) / 2, 350, 1) << how;
    }
    Application.MainForm = previousMain;
}

}  // namespace
