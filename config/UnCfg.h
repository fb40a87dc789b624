// The settings dialog: the picture list of one group at a time, the group selector,
// the change time, the size mode, the background colour, and on a page of their own
// whether photos are turned to their recorded orientation, how several monitors
// show pictures and in which order; a scrolling status line fed by the controls' hints. Settings and lists are written
// when it closes; a group's list also when another group is chosen.
#pragma once

#include "base/Classes.h"
#include "vcl/DialogForm.h"
#include "vcl/ExtCtrlsWin.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/Timer.h"

#include <memory>
#include <string>

class TFmCfg : public TDialogForm {
public:
    // basePath: the executable's path without its extension, which names the
    // settings file and the group files (another folder in tests).
    explicit TFmCfg(std::string basePath);
    TFmCfg();
    ~TFmCfg() override;

    TPanel PaScroll;
    TLabel LbScroll;
    TPageControl PageControl1;
    TTabSheet TabSheet1;
    TComboBox GrpCBox;
    TSpeedButton BtnGrpcfg;
    TListBox BmpListBox;
    TPanel PaBase;
    TSpeedButton BtnAllCls;
    TSpeedButton BtnDel;
    TSpeedButton BtnSort;
    TSpeedButton BtnrevSort;
    TSpeedButton BtnUp;
    TSpeedButton BtnDown;
    TTabSheet TabSheet2;
    TLabel Label2;
    TSpinEdit SpinTime;
    TLabel Label3;
    TComboBox SizeComboBox;
    TLabel Label1;
    TPanel PaBgColor;
    TTabSheet TabSheet3;
    TCheckBox CbAutoRotate;
    TLabel Label4;
    TComboBox MonitorsComboBox;
    TCheckBox CbMatchShape;
    TLabel Label5;
    TComboBox OrderComboBox;
    TLabel Label6;
    TComboBox FadeComboBox;
    TLabel Label7;
    TComboBox MotionComboBox;
    TLabel Label8;
    TComboBox CaptionComboBox;
    TLabel Label9;
    TComboBox FolderDropComboBox;
    TPanel Panel1;
    TSpeedButton BtnAbout;
    TButton BtnOK;
    TTimer Timer1;

    std::unique_ptr<TStringList> FDragList;  // the selected entries while moving or dragging
    TRect FDropRect;                         // the insertion mark last drawn
    int FScrollPos = 0;                      // x of the status text within LbScroll
    int FDropIndex = -1;                     // entry where the insertion mark is drawn, -1 for none
    std::string FScrollText;                 // the status text; "" shows the default prompt next
    std::string FFilter;                     // accepted picture patterns
    std::unique_ptr<TStringList> FGroupMap;  // the group directory: "name=path" per group
    int32_t FStoredFade = 0;                 // the fade time read, written back while no entry is chosen
    int32_t FStoredMotion = 0;               // likewise the motion
    int32_t FStoredCaption = 0;              // and the caption
    int FShownGroup = -1;                    // index in GrpCBox of the group BmpListBox holds

    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void FormClose(TCloseAction& action);
    void FormDestroy();
    void BtnOKClick();
    void BtnAboutClick();
    void BtnGrpcfgClick();
    void GrpCBoxChange();
    void PaBgColorClick();
    void MonitorsComboBoxChange();
    void Timer1Timer();
    void AppHint();

    // Picture list editing.
    void BtnDelClick();
    void BtnAllClsClick();
    void BtnSortClick(TWinControl& sender);
    void BtnDownClick(TWinControl& sender);
    void BmpListBoxKeyUp(WORD& key, TShiftState shift);
    void BmpListBoxStartDrag();
    void BmpListBoxDragOver(TWinControl* source, int x, int y, TDragState state, bool& accept);
    void BmpListBoxDragDrop(TWinControl* source, int x, int y);

    // Files dropped from the shell.
    void WMDropFiles(TMessage& message);

    // The group store on this dialog's selector, directory and list box.
    void ReadGroups();
    void LoadPictureList(const std::string& name);
    void SavePictureList(const std::string& name);
    void CreateGroup(const std::string& name);
    void RenameGroup(const std::string& oldName, const std::string& newName);
    void DeleteGroup(const std::string& name);

    // The count caption below the list and the widest entry with the list's
    // horizontal scroll extent.
    void SetCountCaption();
    void RaiseHorizontalExtent();

    const std::string& BasePath() const { return basePath_; }

protected:
    void WndProc(TMessage& message) override;

private:
    void layOut();
    void layOutDetails();
    void createWindows();
    // The list box belongs to the group selected in GrpCBox: only then does closing
    // write it to that group's file.
    bool ShowsSelectedGroup();
    // Loads the list of the group selected in GrpCBox, which becomes the shown group.
    void ShowSelectedGroup();
    // Whether GrpCBox's entry at the index names a group of the directory.
    bool IsGroupEntry(int index);

    std::string basePath_;
};

// The single instance while the dialog exists.
extern TFmCfg* FmCfg;

// The caption colour that stands out on a background colour.
TColor ContrastColor(TColor color);

// Rebuilds the list in descending order.
void ReverseSort(TStringList& list);
