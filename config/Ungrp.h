// The group management dialog: creates, renames and deletes picture groups at once
// through the settings dialog's group operations, and hands the changed list of
// names back to the settings dialog's group selector when it closes.
#pragma once

#include "config/GroupEditing.h"
#include "vcl/DialogForm.h"
#include "vcl/ExtCtrlsWin.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <cstdint>
#include <memory>

class TFmGrp : public TDialogForm {
public:
    TFmGrp();
    ~TFmGrp() override;

    TListBox GrpListBox;
    TSpeedButton BtnGrpnew;
    TSpeedButton BtnGrpedit;
    TSpeedButton BtnGrpdel;
    TSpeedButton BtnOk;
    int32_t FOldIndex = -1;  // the index selected in GrpCBox when the dialog opened

    void FormCreate();
    void BtnGrpnewClick();
    void BtnGrpeditClick();
    void BtnGrpdelClick();
    void BtnOkClick();

    // GrpCBox receives the dialog's names; true once it has.
    void CopyNamesBack();
    bool NamesCopiedBack() const { return namesCopiedBack_; }

protected:
    void CreateParams(TCreateParams& params) override;

private:
    void layOut();
    void updateButtons();

    std::unique_ptr<groupediting::NameList> names_;
    std::unique_ptr<groupediting::GroupEditor> editor_;
    bool namesCopiedBack_ = false;
};

// Runs the group dialog modally over the settings dialog FmCfg. On every path
// GrpCBox then selects the index selected before, or its last entry when the list
// got shorter; the dialog is freed.
void ShowGroupDialog();
