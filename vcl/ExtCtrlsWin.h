// Containers and the other controls of the class library as Win32 windows: panels,
// speed buttons, the page control with its sheets, and the spin edit.
#pragma once

#include "vcl/StdCtrls.h"

#include <vector>

// A window of our own class that holds child controls: it keeps the font its
// children take and gives its colour to those without one of their own.
class TCustomContainer : public TStdControl {
protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;

private:
    HFONT font_ = nullptr;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TPanel : public TCustomContainer {
public:
    TBevelCut BevelInner = bvNone;
    TBevelCut BevelOuter = bvRaised;
    TAlignment Alignment = taCenter;

    // Paints the panel (bevels, colour, caption) on a device context.
    void PaintTo(HDC dc);

protected:
    void WndProc(TMessage& message) override;

private:
    bool pressed_ = false;
};

// A push button that takes no keyboard focus; its Alt accelerator clicks it.
class TSpeedButton : public TStdControl {
protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;

private:
    bool pressed_ = false;
};

class TTabSheet : public TCustomContainer {};

// Tabs along the top, one sheet shown below them at a time.
class TPageControl : public TCustomContainer {
public:
    // The sheet becomes a child of the page control; its caption is the tab's text.
    void AddPage(TTabSheet& sheet);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }
    int ActivePageIndex() const { return activePage_; }
    void SetActivePageIndex(int index);

protected:
    void CreateWnd() override;
    void WndProc(TMessage& message) override;

private:
    void showActivePage();

    std::vector<TTabSheet*> pages_;
    int activePage_ = 0;
    HWND tabs_ = nullptr;
};

// An integer field with up and down arrows.
class TSpinEdit : public TStdControl {
public:
    int MinValue = 0;
    int MaxValue = 100;
    // The integer in the field, or MinValue when the text is not an integer.
    int Value();
    // Clamped to MinValue..MaxValue (unless the two are equal).
    void SetValue(int value);
    std::string Text();
    void SetText(const std::string& text);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;

private:
    int checkValue(int value) const;
    void step(int delta);
};
