// Standard controls of the class library as real Win32 controls, one small class
// per kind: buttons, labels, list boxes and drop-down lists; with the fonts and the
// canvas they draw with.
#pragma once

#include "base/Classes.h"
#include "vcl/Controls.h"

#include <functional>
#include <string>

// A size given at 96 DPI, scaled to the system's DPI (the one layouts are made at
// before a dialog takes its monitor's).
int ScaleByDpi(int pixels);

// The font Windows draws its own dialogs with (SPI_GETNONCLIENTMETRICS), at the
// system's DPI: the font of every dialog in a language other than Japanese.
LOGFONTW SystemMessageFont();

struct TFont {
    std::string Name = "ＭＳ Ｐゴシック";
    int Height = 12;  // character height in pixels at 96 DPI
    int Charset = SHIFTJIS_CHARSET;
    TColor Color = static_cast<TColor>(0x80000000 | COLOR_WINDOWTEXT);

    // A font object at the system's DPI shared by every font of the same name, height
    // and character set; it lives until the process ends. The name, height and
    // character set are those of the Japanese user interface: in any other language
    // the font is the system's message font.
    HFONT Handle() const;
};

// Draws on a window's device context outside its painting, with a brush and a font.
class TCanvas {
public:
    TCanvas(HWND window, HFONT font, TColor fontColor) : FontColor(fontColor), window_(window), font_(font) {}

    TColor FontColor;
    TColor BrushColor = clWhite;

    // Fills the rectangle with the brush colour and draws the text with its left top
    // corner at (x, y), clipped to the rectangle; one call, nothing invalidated.
    void TextRect(const TRect& rect, int x, int y, const std::string& text);
    int TextWidth(const std::string& text);
    // An inverting dotted rectangle: drawing the same rectangle again erases it.
    void DrawFocusRect(const TRect& rect);

private:
    HWND window_;
    HFONT font_;
};

// The base of these controls: a font (the parent's unless ParentFont is false).
class TStdControl : public TWinControl {
public:
    TStdControl();
    ~TStdControl() override;

    TFont Font;
    bool ParentFont = true;
    void SetFont(const TFont& font);
    // The font the window draws with.
    HFONT FontHandle();

    TCanvas Canvas();

protected:
    void CreateWnd() override;
    // The brush a static or list child paints its background with, in this colour.
    HBRUSH BrushOf(TColor color);

private:
    HBRUSH brush_ = nullptr;
    TColor brushColor_ = 0;
};

class TButton : public TStdControl {
protected:
    void CreateParams(TCreateParams& params) override;
};

// A check box that the user ticks and unticks itself; its caption is on its right.
class TCheckBox : public TStdControl {
public:
    bool Checked();
    void SetChecked(bool checked);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    bool Notification(TMessage& message) override;

private:
    bool checked_ = false;  // until the window exists
};

class TLabel : public TStdControl {
public:
    TLabel();
    // Fits the label to its text when the window is created.
    bool AutoSize = true;
    bool ParentColor = true;
    // The control the label's accelerator focuses; the next one in Tab order when none.
    TWinControl* FocusControl = nullptr;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    bool Notification(TMessage& message) override;
};

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMode { dmManual, dmAutomatic };

class TListBox : public TStdControl {
public:
    TListBox();

    bool MultiSelect = false;  // extended selection: click, Shift+click, Ctrl+click
    int ItemHeight = 12;       // at 96 DPI
    TDragMode DragMode = dmManual;

    int Count();
    const std::string& Strings(int index);
    int Add(const std::string& text);
    void Insert(int index, const std::string& text);
    void Delete(int index);
    void Clear();
    TStringList Items();
    void SetItems(const TStringList& items);

    // Drawing suspended between them; nested pairs count.
    void BeginUpdate();
    void EndUpdate();

    bool Selected(int index);
    void SetSelected(int index, bool selected);
    int SelCount();
    // The focus item (the caret of a multiple-selection list), -1 when there is none.
    int ItemIndex();
    void SetItemIndex(int index);
    int TopIndex();

    // The entry at a client point; outside the entries -1 when existing, else the
    // index after the last entry (and -1 outside the client area).
    int ItemAtPos(TPoint point, bool existing);
    TRect ItemRect(int index);

    // Switching it on orders the entries by the list control's own comparison.
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);

    void SetHorizontalExtent(int pixels);
    int HorizontalExtent();
    int TextWidth(const std::string& text);

    std::function<void()> OnStartDrag;
    std::function<void(TWinControl* source, int x, int y, TDragState state, bool& accept)> OnDragOver;
    std::function<void(TWinControl* source, int x, int y)> OnDragDrop;

    // The drag of the automatic mode, as the mouse would drive it (tests use these).
    void BeginDrag();
    void DragTo(int x, int y);
    void EndDrag(bool drop);
    bool Dragging() const { return dragging_; }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;

private:
    void recreate();
    void suspendDrawing();
    bool markHidden();
    void markShown();
    bool mouseDown(TMessage& message);

    // The entries as the window holds them, kept alongside: reading a long list back
    // from the window costs two messages an entry.
    std::vector<std::string> entries_;
    bool sorted_ = false;
    int updateCount_ = 0;
    bool hiddenForUpdate_ = false;
    int horizontalExtent_ = 0;
    bool dragPending_ = false;
    bool dragging_ = false;
    bool pointerInside_ = false;
    bool accepted_ = false;
    POINT dragStart_{};
};

class TComboBox : public TStdControl {
public:
    TComboBox();

    int DropDownCount = 8;
    int ItemHeight = 0;  // at 96 DPI; 0 keeps the control's own

    int Count();
    std::string Strings(int index);
    int Add(const std::string& text);
    void Clear();
    void SetItems(const TStringList& items);
    TStringList Items();

    // -1 when no entry is selected; an index outside the entries selects none.
    int ItemIndex();
    void SetItemIndex(int index);
    // The selected entry's text, "" when none is selected.
    std::string Text();

    // Only when the user chooses an entry, never when code sets the selection.
    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    bool Notification(TMessage& message) override;

private:
    void fitDroppedWidth();
};
