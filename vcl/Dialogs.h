// The standard modal boxes: a message box with an icon and a row of buttons, and an
// input box for one line of text. Both are forms shown with ShowModal, so timers,
// idle handlers (the hint service) and the windows underneath keep running.
#pragma once

#include "vcl/Forms.h"

#include <initializer_list>
#include <string>

constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;

enum TMsgDlgType { mtInformation, mtConfirmation };
enum TMsgDlgBtn { mbYes, mbNo, mbOK };

// A set of buttons: {mbYes, mbNo}.
class TMsgDlgButtons {
public:
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn button : buttons) bits_ |= 1u << button;
    }
    bool Contains(TMsgDlgBtn button) const { return (bits_ & (1u << button)) != 0; }

private:
    unsigned bits_ = 0;
};

// A box centred on the screen: mtInformation captioned "情報" with the information
// icon, mtConfirmation captioned "確認" with the question icon. mbOK gives "OK",
// mbYes and mbNo give "はい(&Y)" and "いいえ(&N)". The first of OK and Yes is the
// default (Enter); Esc and the close box choose No, or OK when there is no No.
// Returns the chosen button's result: mrOk, mrYes or mrNo.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
// The same box with the given button as the default (Enter, and the focus).
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
                        TMsgDlgBtn defaultButton);

// An input box with the caption, the prompt and one text field holding value, at most
// 255 bytes in the ANSI code page (a double-byte character counts two), with "OK"
// (default) and "キャンセル". True with the edited text on OK; false, value unchanged,
// on cancel, Esc or the close box.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// The most text the input box takes, in ANSI bytes.
constexpr int kInputQueryMaxBytes = 255;
