#include "vcl/Dialogs.h"

#include "base/CodePage.h"
#include "base/Handles.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "vcl/DialogDpi.h"
#include "vcl/StdCtrls.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A control of a system window class inside a box, with its dialog control id.
class BoxControl : public TWinControl {
public:
    BoxControl(const wchar_t* className, DWORD style, DWORD exStyle, int id)
        : className_(className), style_(style), exStyle_(exStyle), id_(id) {}

    int Id() const { return id_; }

protected:
    // The base goes first, as it assigns Style; the control's own bits are then added. Naming a
    // class makes createHandle subclass a system window.
    void CreateParams(TCreateParams& params) override {
        TWinControl::CreateParams(params);
        params.ClassName = className_;
        params.Style |= style_;
        params.ExStyle |= exStyle_;
    }
    // The dialog manager (Enter, Esc, accelerators) finds controls by their ids.
    void CreateWnd() override {
        // createHandle gives CreateWindowEx no id, so it is set afterwards. The icon and the texts
        // have id 0 and are left alone.
        if (id_) SetWindowLongPtrW(Handle(), GWLP_ID, id_);
    }

private:
    // Only the pointer is kept, so the name must outlive the control; the callers here pass
    // literals.
    const wchar_t* className_;
    DWORD style_;
    DWORD exStyle_;
    int id_;
};

// Text sizes in the box's font, and dialog units as the standard boxes lay out by.
struct FontMetrics {
    int AverageWidth;  // one horizontal dialog unit is a quarter of it
    int Height;        // one vertical dialog unit is an eighth of it
};

// MulDiv rounds to the nearest pixel. With an average width of 6 and a height of 12, 50 horizontal
// units are 75 pixels and 14 vertical units are 21.
int horizontalUnits(const FontMetrics& metrics, int units) { return MulDiv(units, metrics.AverageWidth, 4); }
int verticalUnits(const FontMetrics& metrics, int units) { return MulDiv(units, metrics.Height, 8); }

// The platform's font for Japanese dialogs: "ＭＳ Ｐゴシック" 12 pixels at 96 DPI,
// Shift-JIS; in other languages the system's message font.
GdiObject createBoxFont(UINT dpi) {
    if (UiLanguage() != TUiLanguage::Japanese) {
        LOGFONTW message = SystemMessageFont();
        message.lfHeight = MulDiv(message.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
        message.lfWidth = MulDiv(message.lfWidth, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
        GdiObject created(CreateFontIndirectW(&message));
        if (!created.get())
            throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_FONT), {codepage::narrow(message.lfFaceName)}));
        return created;
    }
    LOGFONTW font{};
    font.lfHeight = -ScaleToDpi(12, dpi);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    wcscpy(font.lfFaceName, L"ＭＳ Ｐゴシック");
    GdiObject created(CreateFontIndirectW(&font));
    if (!created.get()) throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_FONT), {"ＭＳ Ｐゴシック"}));
    return created;
}

// Measures text in a font on a screen device context, released on every path.
class TextMeasure {
public:
    explicit TextMeasure(HFONT font) : dc_(GetDC(nullptr)), previous_(SelectObject(dc_, font)) {}
    ~TextMeasure() {
        // The former font goes back first: a font still selected into a device context cannot be
        // deleted.
        SelectObject(dc_, previous_);
        ReleaseDC(nullptr, dc_);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    FontMetrics Metrics() const {
        static const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE size{};
        GetTextExtentPoint32W(dc_, letters, 52, &size);
        TEXTMETRICW textMetrics{};
        GetTextMetricsW(dc_, &textMetrics);
        // 52 letters divided by 26 give twice the average width, and adding 1 before halving
        // rounds it. Letters 340 pixels wide give 13, then 14 / 2 = 7.
        return {(size.cx / 26 + 1) / 2, textMetrics.tmHeight};
    }
    // The size of text drawn as a static control draws it, lines broken at CR, LF
    // and, within maxWidth, between words.
    SIZE WrappedText(const std::wstring& text, int maxWidth, bool prefix) const {
        // DT_CALCRECT draws nothing but fits the rectangle to the text: it shrinks to the widest
        // line, or grows past maxWidth for a word that cannot be broken. `prefix` must match the
        // control that will show the text, or an & is counted wrongly.
        RECT rect{0, 0, maxWidth, 0};
        UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
        if (!prefix) format |= DT_NOPREFIX;
        DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &rect, format);
        return {rect.right, rect.bottom};
    }
    // Measures the string as it stands, so the & of a button caption counts although it is not
    // shown.
    int TextWidth(const std::wstring& text) const {
        SIZE size{};
        GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

private:
    // Declared before previous_: members are initialised in this order, and SelectObject needs the
    // context.
    HDC dc_;
    HGDIOBJ previous_;
};

// The form of a standard box: its controls, the default and cancel buttons the
// dialog manager's Enter and Esc reach, and the control that gets the focus. It lays
// itself out from its font's metrics at the DPI of its monitor, when it is made and
// again when Windows moves it to a monitor of another DPI.
class ModalBox : public TForm {
public:
    explicit ModalBox(const std::string& caption) {
        SetBorderStyle(bsDialog);
        Position = poScreenCenter;
        KeyboardNavigation = true;
        SetCaption(caption);
    }
    ~ModalBox() override { DestroyHandle(); }

    HFONT Font() const { return static_cast<HFONT>(font_.get()); }

    // Places the controls and sizes the box in Font() at the DPI given.
    std::function<void(UINT dpi)> LayOut;

    // Makes the windows, then lays them out at their monitor's DPI.
    void CreateAtMonitorDpi() {
        CreateWindows();
        applyDpi(WindowDpi(Handle()));
    }

    BoxControl& AddControl(const wchar_t* className, DWORD style, DWORD exStyle, int id, const std::string& text,
                           const TRect& bounds) {
        controls_.push_back(std::make_unique<BoxControl>(className, style | WS_VISIBLE, exStyle, id));
        BoxControl& control = *controls_.back();
        control.SetCaption(text);
        control.SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        // Sets the place in the Tab order too, so controls are added in the order Tab should visit
        // them.
        control.SetParent(this);
        return control;
    }

    // A push button that ends the box with the result (its id too).
    BoxControl& AddButton(const std::string& text, TModalResult result, bool isDefault, bool isCancel,
                          const TRect& bounds) {
        BoxControl& button =
            AddControl(L"BUTTON", WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, result, text, bounds);
        // The click comes to the box as WM_COMMAND; ReflectNotification hands it back to the
        // button, whose Notification runs this handler.
        button.OnClick = [this, result] { ModalResult = result; };
        if (isDefault) defaultId_ = result;
        if (isCancel) cancelResult_ = result;
        return button;
    }

    void SetFocusControl(TWinControl& control) { focusControl_ = &control; }
    // Called when the text of an edit control changed, before it is shown.
    std::function<void(BoxControl& edit)> OnEditUpdate;

protected:
    void WndProc(TMessage& message) override {
        switch (message.Msg) {
        case WM_GETFONT: message.Result = reinterpret_cast<LRESULT>(Font()); return;
        case WM_DPICHANGED: {
            applyDpi(HIWORD(message.WParam));
            const RECT* suggested = reinterpret_cast<const RECT*>(message.LParam);
            if (suggested)
                SetWindowPos(Handle(), nullptr, suggested->left, suggested->top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            message.Result = 0;
            return;
        }
        case DM_GETDEFID: message.Result = defaultId_ ? MAKELRESULT(defaultId_, DC_HASDEFID) : 0; return;
        case WM_CLOSE: ModalResult = cancelResult_; return;
        case WM_COMMAND:
            if (LOWORD(message.WParam) == IDCANCEL && message.LParam == 0) {
                ModalResult = cancelResult_;  // Esc without a control of that id
                return;
            }
            if (HIWORD(message.WParam) == EN_UPDATE && OnEditUpdate) {
                if (auto* edit = dynamic_cast<BoxControl*>(FromHandle(reinterpret_cast<HWND>(message.LParam)))) {
                    OnEditUpdate(*edit);
                    return;
                }
            }
            break;
        case WM_ACTIVATE:
            TForm::WndProc(message);
            if (LOWORD(message.WParam) != WA_INACTIVE && focusControl_) SetFocus(focusControl_->Handle());
            return;
        default: break;
        }
        TForm::WndProc(message);
    }

private:
    // The old font is deleted once every control holds the new one.
    void applyDpi(UINT dpi) {
        GdiObject previous = std::move(font_);
        font_ = createBoxFont(dpi);
        for (const auto& control : controls_)
            if (control->HandleAllocated())
                SendMessageW(control->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()), TRUE);
        if (LayOut) LayOut(dpi);
        Invalidate();
    }

    GdiObject font_;  // outlives the controls that draw with it
    // The box owns its controls. They are held by pointer so that the references AddControl
    // returned stay valid as the vector grows.
    std::vector<std::unique_ptr<BoxControl>> controls_;
    int defaultId_ = 0;
    // Stands when no button was marked as the cancelling one.
    TModalResult cancelResult_ = mrCancel;
    TWinControl* focusControl_ = nullptr;
};

const std::string& captionOf(TMsgDlgType type) {
    return LoadStr(type == mtInformation ? IDS_INFORMATION : IDS_CONFIRMATION);
}
const wchar_t* iconOf(TMsgDlgType type) { return type == mtInformation ? IDI_INFORMATION : IDI_QUESTION; }

std::wstring windowText(HWND window) {
    // One more than the length, for the terminator GetWindowText writes. The text is then cut to
    // the count really copied, as the length reported may be too large.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

size_t ansiBytes(const std::wstring& text) { return codepage::toAnsi(codepage::narrow(text)).size(); }

// Keeps an edit's text within a number of ANSI bytes, as an edit of the ANSI code
// page limits it: what was just typed or pasted (the characters before the caret)
// is cut until the text fits. A text that was longer from the start may shrink but
// not grow.
class AnsiByteLimit {
public:
    AnsiByteLimit(size_t maxBytes, const std::wstring& initial) : maxBytes_(maxBytes), accepted_(initial) {}

    void Update(HWND edit) {
        // Setting the text below sends EN_UPDATE again; without this flag the limiter would call
        // itself.
        if (updating_) return;
        std::wstring text = windowText(edit);
        // A text of 300 bytes at the start, with a limit of 255, may be cut to 290. That becomes
        // the accepted text, so 291 is then too long, and once it is down to 255 the plain limit
        // holds.
        const size_t allowed = std::max(maxBytes_, ansiBytes(accepted_));
        size_t bytes = ansiBytes(text);
        if (bytes <= allowed) {
            accepted_ = text;
            return;
        }
        DWORD selectionEnd = 0;
        // After typing or pasting, the end of the selection is the caret, and the new characters
        // stand just before it.
        SendMessageW(edit, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&selectionEnd));
        size_t caret = std::min<size_t>(selectionEnd, text.size());
        while (bytes > allowed && caret > 0) {
            // A surrogate pair is cut as one, so that no half character is left. With 254 bytes in
            // the field and a limit of 255, a double-byte character makes 256; cutting it gives
            // 254 again.
            const size_t width =
                caret >= 2 && IS_LOW_SURROGATE(text[caret - 1]) && IS_HIGH_SURROGATE(text[caret - 2]) ? 2 : 1;
            bytes -= ansiBytes(text.substr(caret - width, width));
            text.erase(caret - width, width);
            caret -= width;
        }
        // Everything before the caret is gone and the rest is still too long, so the last accepted
        // text comes back.
        if (bytes > allowed) {
            text = accepted_;
            caret = text.size();
        }
        accepted_ = text;
        updating_ = true;
        SetWindowTextW(edit, text.c_str());
        // Setting the text moved the caret to the start; it returns to where the cut ended.
        SendMessageW(edit, EM_SETSEL, caret, caret);
        updating_ = false;
        MessageBeep(MB_OK);
    }

private:
    size_t maxBytes_;
    std::wstring accepted_;
    bool updating_ = false;
};

}  // namespace

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    return MessageDlg(text, type, buttons, helpContext, buttons.Contains(mbOK) ? mbOK : mbYes);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/,
                        TMsgDlgBtn defaultButton) {
    struct ButtonKind {
        TMsgDlgBtn button;
        unsigned caption;
        TModalResult result;
    };
    static const ButtonKind kinds[] = {{mbYes, IDS_YES, mrYes}, {mbNo, IDS_NO, mrNo}, {mbOK, IDS_OK, mrOk}};
    const TMsgDlgBtn cancelButton = buttons.Contains(mbNo) ? mbNo : mbOK;

    ModalBox box(captionOf(type));
    BoxControl& icon = box.AddControl(L"STATIC", SS_ICON, 0, 0, "", Rect(0, 0, 0, 0));
    BoxControl& label = box.AddControl(L"STATIC", SS_LEFT | SS_NOPREFIX, 0, 0, text, Rect(0, 0, 0, 0));
    std::vector<BoxControl*> shownButtons;
    for (const ButtonKind& kind : kinds) {
        if (!buttons.Contains(kind.button)) continue;
        BoxControl& button = box.AddButton(LoadStr(kind.caption), kind.result, kind.button == defaultButton,
                                           kind.button == cancelButton, Rect(0, 0, 0, 0));
        if (kind.button == defaultButton) box.SetFocusControl(button);
        shownButtons.push_back(&button);
    }
    box.LayOut = [&](UINT dpi) {
        TextMeasure measure(box.Font());
        const FontMetrics metrics = measure.Metrics();
        const int horizontalMargin = horizontalUnits(metrics, 8), verticalMargin = verticalUnits(metrics, 8);
        const int horizontalSpacing = horizontalUnits(metrics, 10), verticalSpacing = verticalUnits(metrics, 10);
        const int buttonHeight = verticalUnits(metrics, 14), buttonSpacing = horizontalUnits(metrics, 4);
        const int iconSize = ScaleToDpi(32, dpi);

        int buttonWidth = horizontalUnits(metrics, 50);
        for (BoxControl* button : shownButtons)
            buttonWidth = std::max(buttonWidth, measure.TextWidth(codepage::widen(button->Caption())) + 8);
        const int buttonCount = static_cast<int>(shownButtons.size());
        const SIZE textSize = measure.WrappedText(codepage::widen(text), Screen.Width() / 2, false);
        const int iconTextWidth = iconSize + horizontalSpacing + textSize.cx;
        const int iconTextHeight = std::max<int>(iconSize, textSize.cy);
        const int buttonGroupWidth = buttonWidth * buttonCount + buttonSpacing * std::max(0, buttonCount - 1);
        const int clientWidth = std::max(iconTextWidth, buttonGroupWidth) + horizontalMargin * 2;
        box.SetClientSize(clientWidth, iconTextHeight + buttonHeight + verticalSpacing + verticalMargin * 2);

        HICON image = static_cast<HICON>(LoadImageW(nullptr, iconOf(type), IMAGE_ICON, iconSize, iconSize, LR_SHARED));
        SendMessageW(icon.Handle(), STM_SETICON,
                     reinterpret_cast<WPARAM>(image ? image : LoadIconW(nullptr, iconOf(type))), 0);
        icon.SetBounds(horizontalMargin, verticalMargin, iconSize, iconSize);
        label.SetBounds(horizontalMargin + iconSize + horizontalSpacing, verticalMargin, textSize.cx, textSize.cy);
        int x = (clientWidth - buttonGroupWidth) / 2;
        const int buttonTop = iconTextHeight + verticalMargin + verticalSpacing;
        for (BoxControl* button : shownButtons) {
            button->SetBounds(x, buttonTop, buttonWidth, buttonHeight);
            x += buttonWidth + buttonSpacing;
        }
    };
    box.CreateAtMonitorDpi();
    return box.ShowModal();
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    ModalBox box(caption);
    BoxControl& label = box.AddControl(L"STATIC", SS_LEFT, 0, 0, prompt, Rect(0, 0, 0, 0));
    BoxControl& edit =
        box.AddControl(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 0, value, Rect(0, 0, 0, 0));
    BoxControl& ok = box.AddButton(LoadStr(IDS_OK), mrOk, true, false, Rect(0, 0, 0, 0));
    BoxControl& cancel = box.AddButton(LoadStr(IDS_CANCEL), mrCancel, false, true, Rect(0, 0, 0, 0));
    box.SetFocusControl(edit);
    box.LayOut = [&](UINT) {
        TextMeasure measure(box.Font());
        const FontMetrics metrics = measure.Metrics();
        const int margin = horizontalUnits(metrics, 8);
        const SIZE promptSize = measure.WrappedText(codepage::widen(prompt), Screen.Width() / 2, true);
        const int editWidth = std::max<int>(horizontalUnits(metrics, 164), promptSize.cx);
        const int clientWidth = editWidth + margin * 2;
        // A prompt of more lines than one (a long one, or a large font on a small
        // screen) pushes the field and the buttons down.
        const int promptTop = verticalUnits(metrics, 8);
        const int below =
            std::max<int>(0, promptTop + promptSize.cy + verticalUnits(metrics, 2) - verticalUnits(metrics, 19));
        box.SetClientSize(clientWidth, verticalUnits(metrics, 63) + below);
        label.SetBounds(margin, promptTop, promptSize.cx, promptSize.cy);
        edit.SetBounds(margin, verticalUnits(metrics, 19) + below, editWidth, metrics.Height + 8);
        const int buttonTop = verticalUnits(metrics, 41) + below, buttonHeight = verticalUnits(metrics, 14);
        const int buttonWidth = horizontalUnits(metrics, 50), buttonSpacing = horizontalUnits(metrics, 4);
        ok.SetBounds(clientWidth / 2 - buttonSpacing / 2 - buttonWidth, buttonTop, buttonWidth, buttonHeight);
        cancel.SetBounds(clientWidth / 2 + buttonSpacing / 2, buttonTop, buttonWidth, buttonHeight);
    };

    AnsiByteLimit limit(kInputQueryMaxBytes, codepage::widen(value));
    box.OnEditUpdate = [&limit](BoxControl& control) { limit.Update(control.Handle()); };
    box.CreateAtMonitorDpi();
    // No more characters than bytes fit; the byte limit itself is kept on each change.
    SendMessageW(edit.Handle(), EM_LIMITTEXT, kInputQueryMaxBytes, 0);
    SendMessageW(edit.Handle(), EM_SETSEL, 0, -1);

    if (box.ShowModal() != mrOk) return false;
    value = codepage::narrow(windowText(edit.Handle()));
    return true;
}
