// The version dialog: the product name, the version and the copyright line from the
// executable's version resource, two contact lines and the home page link from its
// string table, and its icon.
#pragma once

#include "base/Handles.h"
#include "vcl/DialogForm.h"
#include "vcl/StdCtrls.h"

#include <functional>
#include <string>

// A lowered frame (bsFrame), drawn by its form: it has no window of its own, so the
// labels and the icon inside it are never covered.
struct TBevel {
    TRect BoundsRect;  // at 96 DPI
    void PaintTo(HDC dc, UINT dpi) const;
};

// A label that reports clicks (OnClick) and shows the hand pointer over it, drawn in
// an underlined font: a link.
class TLinkLabel : public TLabel {
public:
    TLinkLabel();

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;

private:
    GdiObject underlinedFont_;
};

// Where the dialog's resources come from: the running executable, or for tests
// another executable file loaded as data.
class TResourceFile {
public:
    // "" for the running executable.
    explicit TResourceFile(const std::string& fileName);
    ~TResourceFile();
    TResourceFile(const TResourceFile&) = delete;
    TResourceFile& operator=(const TResourceFile&) = delete;

    const std::string& FileName() const { return fileName_; }
    HMODULE Module() const { return module_; }
    // A string of the string table, false when there is none.
    bool StringResource(unsigned id, std::string& text) const;

private:
    std::string fileName_;
    HMODULE module_ = nullptr;
    bool loaded_ = false;  // a module of our own, freed with us
};

class TAboutBox : public TDialogForm {
public:
    TAboutBox();
    // Texts and icon from another executable file (tests); "" for the running one.
    explicit TAboutBox(const std::string& resourceFile);
    ~TAboutBox() override;

    TButton OKButton;
    TLabel LbProductName;
    TLabel LbVersion;
    TLinkLabel LbUrl;
    TBevel Bevel1;
    TLabel LbCopyright;
    TLabel Label2;
    TLabel Label3;
    TLabel Label4;

    void FormCreate();
    void FormPaint(HDC dc);
    void LbUrlClick(TLabel& sender);

protected:
    void WndProc(TMessage& message) override;

private:
    void layOut();
    void createWindows();
    void paint();

    TResourceFile resources_;
};

// Runs the version dialog modally, centred on the settings dialog; it is freed on
// every path.
void ShowAboutBox();

// Hands an address to the shell ("open"); tests put a recorder in its place.
extern std::function<void(HWND owner, const std::string& address)> ShellOpenAddress;
