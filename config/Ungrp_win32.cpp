#include "config/Ungrp.h"

#include "base/SysUtils.h"
#include "base/Texts.h"
#include "config/DialogPlacement.h"
#include "config/UnCfg.h"
#include "vcl/Dialogs.h"

namespace {

const char* const kGothic = "ＭＳ ゴシック";

void placeButton(TSpeedButton& button, TWinControl& parent, int top, const std::string& caption,
                 const std::string& hint) {
    TDialogForm::place(button, parent, 216, top, 97, 22);
    button.SetCaption(caption);
    button.Hint = hint;
    TFont font;
    font.Name = kGothic;
    button.SetFont(font);
}

// The dialog's list box as the group editing sees it. The lookup ignores case as
// the list control's exact search does, the empty name included.
class ListBoxNames : public groupediting::NameList {
public:
    explicit ListBoxNames(TListBox& list) : list_(list) {}
    int Count() const override { return list_.Count(); }
    std::string Strings(int index) const override { return list_.Strings(index); }
    int IndexOf(const std::string& name) const override {
        const int count = list_.Count();
        for (int i = 0; i < count; ++i)
            if (AnsiSameText(list_.Strings(i), name)) return i;
        return -1;
    }
    int ItemIndex() const override { return list_.ItemIndex(); }
    void Add(const std::string& name) override { list_.Add(name); }
    void Insert(int index, const std::string& name) override { list_.Insert(index, name); }
    void Delete(int index) override { list_.Delete(index); }

private:
    TListBox& list_;
};

groupediting::GroupOperations settingsDialogOperations() {
    return {[] { return FmCfg->FGroupMap->Count(); }, [](const std::string& name) { FmCfg->CreateGroup(name); },
            [](const std::string& oldName, const std::string& newName) { FmCfg->RenameGroup(oldName, newName); },
            [](const std::string& name) { FmCfg->DeleteGroup(name); }};
}

groupediting::UserDialogs standardDialogs() {
    return {[](const std::string& caption, const std::string& prompt, std::string& value) {
                return InputQuery(caption, prompt, value);
            },
            [](const std::string& text) { MessageDlg(text, mtInformation, {mbOK}, 0); },
            [](const std::string& text) {
                return MessageDlg(text, mtConfirmation, {mbYes, mbNo}, 0) == mrYes;
            }};
}

}  // namespace

TFmGrp::TFmGrp()
    : names_(std::make_unique<ListBoxNames>(GrpListBox)),
      editor_(std::make_unique<groupediting::GroupEditor>(*names_, settingsDialogOperations(), standardDialogs())) {
    layOut();
    CreateWindows();
    ScaleDpi();
    OnCreate = [this] { FormCreate(); };
}

TFmGrp::~TFmGrp() = default;

// Every control with its place (at 96 DPI), caption, hint and events. Only the list
// box takes the focus; the speed buttons answer the mouse and their Alt keys.
void TFmGrp::layOut() {
    SetBorderStyle(bsDialog);
    SetCaption(LoadStr(IDS_GROUP_DIALOG_CAPTION));
    SetColor(clBtnFace);
    SetClientSize(ScaleByDpi(320), ScaleByDpi(216));
    ActiveControl = &GrpListBox;

    place(GrpListBox, *this, 8, 8, 201, 200);
    GrpListBox.ItemHeight = 12;
    GrpListBox.Hint = LoadStr(IDS_GROUP_LIST_HINT);
    placeButton(BtnGrpnew, *this, 8, LoadStr(IDS_GROUP_NEW), LoadStr(IDS_GROUP_NEW_HINT));
    BtnGrpnew.OnClick = [this] { BtnGrpnewClick(); };
    placeButton(BtnGrpedit, *this, 32, LoadStr(IDS_GROUP_RENAME), LoadStr(IDS_GROUP_RENAME_HINT));
    BtnGrpedit.OnClick = [this] { BtnGrpeditClick(); };
    placeButton(BtnGrpdel, *this, 56, LoadStr(IDS_GROUP_DELETE), LoadStr(IDS_GROUP_DELETE_HINT));
    BtnGrpdel.OnClick = [this] { BtnGrpdelClick(); };
    placeButton(BtnOk, *this, 184, LoadStr(IDS_GROUP_CLOSE), LoadStr(IDS_GROUP_CLOSE_HINT));
    BtnOk.OnClick = [this] { BtnOkClick(); };
}

// A dialog frame without the system menu, so without a close box.
void TFmGrp::CreateParams(TCreateParams& params) {
    TDialogForm::CreateParams(params);
    params.Style &= ~static_cast<DWORD>(WS_SYSMENU);
}

void TFmGrp::FormCreate() {
    GrpListBox.SetItems(FmCfg->GrpCBox.Items());
    updateButtons();
}

void TFmGrp::updateButtons() {
    BtnGrpnew.SetEnabled(editor_->CanCreate());
    BtnGrpdel.SetEnabled(editor_->CanDelete());
}

void TFmGrp::BtnGrpnewClick() {
    editor_->CreateGroup();
    updateButtons();
}

void TFmGrp::BtnGrpeditClick() { editor_->RenameGroup(); }

void TFmGrp::BtnGrpdelClick() {
    editor_->DeleteGroup();
    updateButtons();
}

void TFmGrp::BtnOkClick() {
    ModalResult = mrOk;
    CopyNamesBack();
}

void TFmGrp::CopyNamesBack() {
    FmCfg->GrpCBox.SetItems(GrpListBox.Items());
    namesCopiedBack_ = true;
}

void ShowGroupDialog() {
    FormPtr<TFmGrp> owner = MakeForm<TFmGrp>();
    TFmGrp& dialog = *owner;
    dialog.DoCreate();
    dialog.FOldIndex = FmCfg->GrpCBox.ItemIndex();
    // Not a destructor: selecting fills the control and may raise itself.
    const auto restoreSelection = [&dialog] {
        const int last = dialog.GrpListBox.Count() - 1;
        FmCfg->GrpCBox.SetItemIndex(dialog.FOldIndex > last ? last : dialog.FOldIndex);
    };
    try {
        CenterOnMainForm(dialog);
        dialog.ShowModal();
        // Closed another way than by its button (Alt+F4): the groups were changed all
        // the same, so the selector takes the names too.
        if (!dialog.NamesCopiedBack()) dialog.CopyNamesBack();
    } catch (...) {
        restoreSelection();
        throw;
    }
    restoreSelection();
}
