/*
 * Runs the settings dialog: the constructor lays out the controls and makes their windows,
 * FormCreate reads the settings file and the selected group's pictures, and FormCloseQuery writes
 * them back. FShownGroup ties the list box to the group whose pictures it holds; a failed load
 * sets it to -1, and the closing and group-change handlers check it, so that one group's pictures
 * do not end up in another's file. Sorting, moving, deleting and dragging go through the listedit
 * functions, with FDragList carrying the selected texts from collecting to inserting. FormCreate
 * allocates FDragList and FGroupMap, so it must run before lists are moved or groups loaded. A
 * timer scrolls the latest hint through the panel at the top.
 */
#include "config/UnCfg.h"

#include "base/Events.h"
#include "base/IniFiles.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "config/ListEditing.h"
#include "config/ListWidths.h"
#include "config/UnAbout.h"
#include "config/Ungrp.h"
#include "picture/PictureKinds.h"
#include "store/GroupStore.h"
#include "store/Settings.h"
#include "vcl/ColorDialog.h"
#include "vcl/Dialogs.h"
#include "vcl/HintText.h"

#include <shellapi.h>

// Does not own the form: the constructor sets it and the destructor clears it.
TFmCfg* FmCfg = nullptr;

namespace {

// Runs the body, then the closing step, also when the body raised (whose error then
// goes on). Not a destructor: the closing step fills controls and may raise itself.
template <typename Body, typename Closing>
void RunThenClose(Body body, Closing closing) {
    try {
        body();
    } catch (...) {
        // When the closing step raises here, its error goes on in place of the body's.
        closing();
        throw;
    }
    // Outside the try block, so a closing step that raises here is not run a second time.
    closing();
}

// The tag tells two buttons with a shared handler apart: 0 for ascending or top, 1 for descending
// or bottom.
void placeSpeedButton(TSpeedButton& button, TWinControl& parent, int left, int top, int width, int height,
                      const std::string& caption, const std::string& hint, int tag = 0) {
    TDialogForm::place(button, parent, left, top, width, height);
    button.SetCaption(caption);
    button.Hint = hint;
    button.Tag = tag;
}

// The rows of a page from the top, 32 pixels apart as on the "設定" page: a check
// box, or a label with the drop-down list its accelerator focuses. The Tab order
// follows the rows.
class PageRows {
public:
    explicit PageRows(TWinControl& page) : page_(page) {}

    void CheckBox(TCheckBox& box, const std::string& caption, const std::string& hint, bool checked) {
        TDialogForm::place(box, page_, kLeft, top_, kWidth, kCheckBoxHeight);
        box.SetCaption(caption);
        box.Hint = hint;
        box.SetChecked(checked);
        // A check box row takes 17 + 4 = 21 pixels, a list row 20 + 4 = 24. Starting at 5, the
        // first rows stand at 5, 26, 50 and 71, and the eighth at 167.
        top_ += kCheckBoxHeight + kGap;
    }
    void ComboBox(TLabel& label, TComboBox& box, const std::string& caption, const std::string& hint) {
        // The 4 pixels bring the label's text level with the text in the list beside it.
        TDialogForm::place(label, page_, kLeft, top_ + 4, 0, 0);
        label.SetCaption(caption);
        label.FocusControl = &box;
        // The width is 8 + 345 - 152 = 201, so lists and check boxes share the right edge at 353.
        TDialogForm::place(box, page_, kListLeft, top_, kLeft + kWidth - kListLeft, kComboBoxHeight);
        box.Hint = hint;
        top_ += kComboBoxHeight + kGap;
    }

private:
    // Eight rows fill the page: two check boxes and six drop-down lists.
    static constexpr int kLeft = 8, kWidth = 345, kListLeft = 152;
    static constexpr int kCheckBoxHeight = 17, kComboBoxHeight = 20, kGap = 4;
    TWinControl& page_;
    // The y position of the next row; each added row moves it down, so the order of the calls is
    // the order on the page.
    int top_ = 5;
};

}  // namespace

TColor ContrastColor(TColor color) {
    // The sum is made on unsigned values, where overflow wraps. The plain colour $00102030 gives
    // $00EFDFCF, and black gives white.
    return static_cast<TColor>(listedit::ContrastColor(static_cast<uint32_t>(color)));
}

void ReverseSort(TStringList& list) { listedit::ReverseSort(list); }

TFmCfg::TFmCfg() : TFmCfg(store::BasePath(Application.ExeName())) {}

TFmCfg::TFmCfg(std::string basePath) : basePath_(std::move(basePath)) {
    // A later instance takes this pointer over.
    FmCfg = this;
    layOut();
    createWindows();
    ScaleDpi();
    // The handlers are stored here and run when the form raises its events, so no settings are
    // read during construction.
    OnCreate = [this] { FormCreate(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
    OnDestroy = [this] { FormDestroy(); };
}

TFmCfg::~TFmCfg() {
    // The pointer is left alone when another instance has taken it over.
    if (FmCfg == this) FmCfg = nullptr;
}

// Every control with its place (at 96 DPI), caption, hint, colours and events, in
// the order of the Tab key.
void TFmCfg::layOut() {
    SetBorderStyle(bsDialog);
    SetCaption(LoadStr(IDS_SETTINGS_CAPTION));
    Position = poScreenCenter;
    SetColor(clBtnFace);
    SetClientSize(ScaleByDpi(370), ScaleByDpi(270));

    place(PaScroll, *this, 0, 0, 370, 25);
    PaScroll.SetColor(clBlack);
    PaScroll.BevelInner = bvLowered;
    place(LbScroll, PaScroll, 2, 4, 366, 19);
    LbScroll.AutoSize = false;
    // Without this the label would take its colour from the panel instead of its own.
    LbScroll.ParentColor = false;
    LbScroll.SetColor(clBlack);
    TFont scrollFont = Font;
    scrollFont.Color = clAqua;
    LbScroll.SetFont(scrollFont);
    // Shown until FormCreate empties the caption and the timer draws the text itself.
    LbScroll.SetCaption(LoadStr(IDS_DEFAULT_PROMPT));

    place(PageControl1, *this, 0, 25, 370, 218);
    TabSheet1.SetCaption(LoadStr(IDS_PAGE_PICTURES));
    TabSheet1.Hint = LoadStr(IDS_PAGE_PICTURES_HINT);
    PageControl1.AddPage(TabSheet1);
    TabSheet2.SetCaption(LoadStr(IDS_PAGE_SETTINGS));
    PageControl1.AddPage(TabSheet2);
    TabSheet3.SetCaption(LoadStr(IDS_PAGE_DETAILS));
    PageControl1.AddPage(TabSheet3);

    place(GrpCBox, TabSheet1, 0, 0, 265, 20);
    GrpCBox.DropDownCount = 16;
    GrpCBox.ItemHeight = 12;
    GrpCBox.Hint = LoadStr(IDS_GROUP_SELECTOR_HINT);
    GrpCBox.OnChange = [this] { GrpCBoxChange(); };
    placeSpeedButton(BtnGrpcfg, TabSheet1, 272, 0, 88, 20, LoadStr(IDS_GROUPS_BUTTON), LoadStr(IDS_GROUPS_BUTTON_HINT));
    BtnGrpcfg.OnClick = [this] { BtnGrpcfgClick(); };
    place(BmpListBox, TabSheet1, 0, 24, 361, 137);
    BmpListBox.MultiSelect = true;
    // The list box starts drags by itself. The handlers below then run in the order start, over,
    // drop: the first collects the texts that the last inserts.
    BmpListBox.DragMode = dmAutomatic;
    BmpListBox.ItemHeight = 12;
    BmpListBox.Hint = LoadStr(IDS_PICTURE_LIST_HINT);
    BmpListBox.OnStartDrag = [this] { BmpListBoxStartDrag(); };
    BmpListBox.OnDragOver = [this](TWinControl* source, int x, int y, TDragState state, bool& accept) {
        BmpListBoxDragOver(source, x, y, state, accept);
    };
    BmpListBox.OnDragDrop = [this](TWinControl* source, int x, int y) { BmpListBoxDragDrop(source, x, y); };
    BmpListBox.OnKeyUp = [this](WORD& key, TShiftState shift) { BmpListBoxKeyUp(key, shift); };

    place(PaBase, TabSheet1, 0, 165, 361, 25);
    PaBase.BevelOuter = bvLowered;
    PaBase.Alignment = taRightJustify;
    // A placeholder until SetCountCaption writes the real count.
    PaBase.SetCaption("0000 ");
    PaBase.Hint = LoadStr(IDS_COUNT_HINT);
    placeSpeedButton(BtnAllCls, PaBase, 8, 2, 72, 22, LoadStr(IDS_CLEAR_ALL), LoadStr(IDS_CLEAR_ALL_HINT));
    BtnAllCls.OnClick = [this] { BtnAllClsClick(); };
    placeSpeedButton(BtnDel, PaBase, 80, 2, 48, 22, LoadStr(IDS_REMOVE), LoadStr(IDS_REMOVE_HINT));
    BtnDel.OnClick = [this] { BtnDelClick(); };
    placeSpeedButton(BtnSort, PaBase, 128, 2, 48, 22, LoadStr(IDS_SORT_ASCENDING), LoadStr(IDS_SORT_ASCENDING_HINT), 0);
    BtnSort.OnClick = [this] { BtnSortClick(BtnSort); };
    placeSpeedButton(BtnrevSort, PaBase, 176, 2, 48, 22, LoadStr(IDS_SORT_DESCENDING),
                     LoadStr(IDS_SORT_DESCENDING_HINT), 1);
    BtnrevSort.OnClick = [this] { BtnSortClick(BtnrevSort); };
    placeSpeedButton(BtnUp, PaBase, 224, 2, 48, 22, LoadStr(IDS_MOVE_TO_TOP), LoadStr(IDS_MOVE_TO_TOP_HINT), 0);
    // Both move buttons use BtnDownClick, which tells them apart by the Tag.
    BtnUp.OnClick = [this] { BtnDownClick(BtnUp); };
    placeSpeedButton(BtnDown, PaBase, 272, 2, 48, 22, LoadStr(IDS_MOVE_TO_BOTTOM), LoadStr(IDS_MOVE_TO_BOTTOM_HINT), 1);
    BtnDown.OnClick = [this] { BtnDownClick(BtnDown); };

    // Each label stands just before the control its accelerator focuses.
    place(Label2, TabSheet2, 8, 13, 0, 0);
    Label2.SetCaption(LoadStr(IDS_TIME_LABEL));
    Label2.FocusControl = &SpinTime;
    place(SpinTime, TabSheet2, 280, 8, 73, 21);
    SpinTime.MinValue = 10;
    SpinTime.MaxValue = 300;
    // Design value; FormCreate puts the stored time in its place.
    SpinTime.SetValue(20);
    SpinTime.Hint = LoadStr(IDS_TIME_HINT);
    place(Label3, TabSheet2, 8, 45, 0, 0);
    Label3.SetCaption(LoadStr(IDS_SIZE_LABEL));
    Label3.FocusControl = &SizeComboBox;
    place(SizeComboBox, TabSheet2, 152, 40, 201, 20);
    SizeComboBox.Hint = LoadStr(IDS_SIZE_HINT);
    place(Label1, TabSheet2, 8, 77, 0, 0);
    Label1.SetCaption(LoadStr(IDS_COLOR_LABEL));
    Label1.FocusControl = &PaBgColor;
    place(PaBgColor, TabSheet2, 224, 72, 129, 25);
    PaBgColor.BevelInner = bvLowered;
    PaBgColor.SetColor(clBlack);
    TFont colorFont = Font;
    colorFont.Color = clWhite;
    PaBgColor.SetFont(colorFont);
    PaBgColor.SetCaption(LoadStr(IDS_COLOR_PANEL));
    PaBgColor.Hint = LoadStr(IDS_COLOR_HINT);
    PaBgColor.OnClick = [this] { PaBgColorClick(); };
    layOutDetails();
    place(Panel1, *this, 0, 245, 370, 25);
    Panel1.BevelOuter = bvNone;
    placeSpeedButton(BtnAbout, Panel1, 8, 2, 113, 21, LoadStr(IDS_ABOUT_BUTTON), LoadStr(IDS_ABOUT_BUTTON_HINT));
    BtnAbout.OnClick = [this] { BtnAboutClick(); };
    place(BtnOK, Panel1, 264, 2, 105, 21);
    BtnOK.SetCaption(LoadStr(IDS_CLOSE_BUTTON));
    BtnOK.Hint = LoadStr(IDS_CLOSE_BUTTON_HINT);
    BtnOK.OnClick = [this] { BtnOKClick(); };

    // With 4 pixels a tick, 200 ms makes the status text move 20 pixels a second.
    Timer1.SetInterval(200);
    Timer1.OnTimer = [this] { Timer1Timer(); };
}

// The settings beyond the list, the time, the size and the colour, one row each.
void TFmCfg::layOutDetails() {
    PageRows rows(TabSheet3);
    rows.CheckBox(CbAutoRotate, LoadStr(IDS_AUTO_ROTATE), LoadStr(IDS_AUTO_ROTATE_HINT),
                  store::keys::AutoRotate.defaultValue != 0);
    rows.ComboBox(Label4, MonitorsComboBox, LoadStr(IDS_MONITORS_LABEL), LoadStr(IDS_MONITORS_HINT));
    MonitorsComboBox.OnChange = [this] { MonitorsComboBoxChange(); };
    rows.CheckBox(CbMatchShape, LoadStr(IDS_MATCH_SHAPE), LoadStr(IDS_MATCH_SHAPE_HINT),
                  store::keys::MatchShape.defaultValue != 0);
    rows.ComboBox(Label5, OrderComboBox, LoadStr(IDS_ORDER_LABEL), LoadStr(IDS_ORDER_HINT));
    rows.ComboBox(Label6, FadeComboBox, LoadStr(IDS_FADE_LABEL), LoadStr(IDS_FADE_HINT));
    rows.ComboBox(Label7, MotionComboBox, LoadStr(IDS_MOTION_LABEL), LoadStr(IDS_MOTION_HINT));
    rows.ComboBox(Label8, CaptionComboBox, LoadStr(IDS_CAPTION_LABEL), LoadStr(IDS_CAPTION_HINT));
    rows.ComboBox(Label9, FolderDropComboBox, LoadStr(IDS_FOLDER_DROP_LABEL), LoadStr(IDS_FOLDER_DROP_HINT));
}

void TFmCfg::createWindows() {
    CreateWindows();
    // Keeps the selector from being empty when reading the settings fails before the groups are
    // reached; otherwise FormCreate replaces the entries.
    GrpCBox.Add(store::StandardGroupName());
    // For the size, monitors, order, motion and caption lists the index of the entry is itself the
    // setting's value. Inserting or reordering entries would change the meaning of stored
    // settings.
    for (unsigned entry : {IDS_SIZE_NATURAL, IDS_SIZE_FILL, IDS_SIZE_SCALE}) SizeComboBox.Add(LoadStr(entry));
    for (unsigned entry : {IDS_MONITORS_PRIMARY, IDS_MONITORS_SAME, IDS_MONITORS_EACH})
        MonitorsComboBox.Add(LoadStr(entry));
    MonitorsComboBox.SetItemIndex(store::keys::Monitors.defaultValue);
    for (unsigned entry : {IDS_ORDER_FROM_START, IDS_ORDER_CONTINUE, IDS_ORDER_SHUFFLE})
        OrderComboBox.Add(LoadStr(entry));
    OrderComboBox.SetItemIndex(store::keys::Order.defaultValue);
    for (unsigned entry : {IDS_FADE_NONE, IDS_FADE_HALF_SECOND, IDS_FADE_ONE_SECOND, IDS_FADE_TWO_SECONDS})
        FadeComboBox.Add(LoadStr(entry));
    // The fade setting is a time, not an index, so it is converted on the way in and back again in
    // FormCloseQuery.
    FadeComboBox.SetItemIndex(store::FadeChoiceIndex(store::keys::Fade.defaultValue));
    for (unsigned entry : {IDS_MOTION_NONE, IDS_MOTION_GENTLE, IDS_MOTION_STRONG}) MotionComboBox.Add(LoadStr(entry));
    MotionComboBox.SetItemIndex(store::keys::Motion.defaultValue);
    for (unsigned entry : {IDS_CAPTION_NONE, IDS_CAPTION_DATE, IDS_CAPTION_DATE_AND_FOLDER, IDS_CAPTION_FILE_NAME})
        CaptionComboBox.Add(LoadStr(entry));
    CaptionComboBox.SetItemIndex(store::keys::Caption.defaultValue);
    // Index 1 is the folder entry: WMDropFiles and FormCloseQuery test for exactly that index.
    for (unsigned entry : {IDS_FOLDER_DROP_PICTURES, IDS_FOLDER_DROP_FOLDER}) FolderDropComboBox.Add(LoadStr(entry));
    FolderDropComboBox.SetItemIndex(store::keys::FolderEntries.defaultValue);
}

void TFmCfg::WndProc(TMessage& message) {
    switch (message.Msg) {
    // Not passed to the base class: WMDropFiles sets the result and releases the drop handle
    // itself.
    case WM_DROPFILES: WMDropFiles(message); return;
    default: break;
    }
    TDialogForm::WndProc(message);
}

// ---- creation and closing ----

void TFmCfg::FormCreate() {
    FDragList = std::make_unique<TStringList>();
    FGroupMap = std::make_unique<TStringList>();
    Application.HintHidePause = 30000;
    // The handler captures this form, so FormDestroy has to take it away again.
    Application.OnHint = [this] { AppHint(); };
    DragAcceptFiles(Handle(), TRUE);
    // The patterns by which WMDropFiles accepts dropped files.
    FFilter = PicturePatterns();
    SizeComboBox.SetItemIndex(0);
    {
        TIniFile ini(store::SettingsFilePath(basePath_));
        TStringList names, pictures;
        int selected = -1;
        // Two flags tell three outcomes apart: an error before the groups (both false), an error
        // while resolving them (only resolving true), and success (both true).
        bool resolving = false, resolved = false;
        // An error in one setting skips those after it, but the closing step still brings the
        // controls into a consistent state before the error goes on.
        RunThenClose(
            [&] {
                SpinTime.SetValue(store::Read(ini, store::keys::TimeCount));
                SizeComboBox.SetItemIndex(store::Read(ini, store::keys::SizeMode));
                const TColor color = StringToColor(store::Read(ini, store::keys::BackColor));
                PaBgColor.SetColor(color);
                PaBgColor.Font.Color = ContrastColor(color);
                const std::string groupName = store::Read(ini, store::keys::GroupName);
                const int32_t legacyCount = store::Read(ini, store::keys::LegacyCount);
                CbAutoRotate.SetChecked(store::Read(ini, store::keys::AutoRotate) != 0);
                MonitorsComboBox.SetItemIndex(store::Read(ini, store::keys::Monitors));
                CbMatchShape.SetChecked(store::Read(ini, store::keys::MatchShape) != 0);
                OrderComboBox.SetItemIndex(store::Read(ini, store::keys::Order));
                // The raw value is kept beside the selected entry. When no entry matches it,
                // closing writes this value back instead of losing it.
                FStoredFade = store::Read(ini, store::keys::Fade);
                FadeComboBox.SetItemIndex(store::FadeChoiceIndex(FStoredFade));
                FStoredMotion = store::Read(ini, store::keys::Motion);
                MotionComboBox.SetItemIndex(FStoredMotion);
                // Any stored value other than 1 shows the first entry.
                FolderDropComboBox.SetItemIndex(store::Read(ini, store::keys::FolderEntries) == 1 ? 1 : 0);
                FStoredCaption = store::Read(ini, store::keys::Caption);
                CaptionComboBox.SetItemIndex(FStoredCaption);
                // Called directly, so that the check box is enabled or greyed according to the
                // value just read.
                MonitorsComboBoxChange();
                resolving = true;
                store::ResolveDialogGroups(basePath_, ini, groupName, legacyCount, names, *FGroupMap, pictures,
                                           selected);
                resolved = true;
            },
            [&] {
                // After an earlier error, names and pictures are still empty, and filling the
                // selector from them would remove the standard group's entry.
                if (resolving) {
                    GrpCBox.SetItems(names);
                    GrpCBox.SetItemIndex(selected);
                    BmpListBox.SetItems(pictures);
                }
                SetCountCaption();
                // Example: group 2 is selected but its file cannot be read. The index becomes 2
                // here and -1 below, so closing does not write the incomplete list to that file.
                FShownGroup = GrpCBox.ItemIndex();
                // A group selected but not loaded: the list box belongs to no group.
                if (resolving && !resolved && selected >= 0) FShownGroup = -1;
            });
    }
    LbScroll.AutoSize = false;
    // The timer paints the text directly on the label; a caption would be drawn underneath it.
    LbScroll.SetCaption("");
    // The text starts beyond the right edge and moves in from there.
    FScrollPos = LbScroll.Width();
    Timer1.SetInterval(200);
    // Comes after the list is filled, as it measures the entries in the list box.
    RaiseHorizontalExtent();
}

void TFmCfg::FormCloseQuery(bool& canClose) {
    // On success canClose keeps the value it came with; only the error path assigns it.
    try {
        TIniFile ini(store::SettingsFilePath(basePath_));
        // The values are matched to the members by position, so this order must follow the
        // declaration of DialogValues.
        const store::DialogValues values{SpinTime.Value(),
                                         SizeComboBox.ItemIndex(),
                                         PaBgColor.Color(),
                                         GrpCBox.Text(),
                                         CbAutoRotate.Checked(),
                                         MonitorsComboBox.ItemIndex(),
                                         CbMatchShape.Checked(),
                                         OrderComboBox.ItemIndex(),
                                         store::FadeChoiceTenths(FadeComboBox.ItemIndex(), FStoredFade),
                                         store::EntryOrKept(MotionComboBox.ItemIndex(), FStoredMotion),
                                         FolderDropComboBox.ItemIndex() == 1,
                                         store::EntryOrKept(CaptionComboBox.ItemIndex(), FStoredCaption)};
        store::SaveDialogSettings(ini, values, [this] {
            // When the list box holds another group or none, the settings are saved without a
            // picture list.
            if (ShowsSelectedGroup()) SavePictureList(GrpCBox.Text());
        });
    } catch (...) {
        // A folder the user may not write to would otherwise keep the dialog open for
        // good: after the error, the user may leave without saving. Staying is the
        // default, as it was.
        ReportError(ErrorMessage(std::current_exception()));
        // The last argument makes No the default button, and any answer but Yes keeps the dialog
        // open.
        canClose = MessageDlg(LoadStr(IDS_CLOSE_UNSAVED_QUESTION), mtConfirmation, {mbYes, mbNo}, 0, mbNo) == mrYes;
    }
}

// Equal indexes are not enough: with nothing selected both are -1, which IsGroupEntry rejects.
bool TFmCfg::ShowsSelectedGroup() { return GrpCBox.ItemIndex() == FShownGroup && IsGroupEntry(FShownGroup); }

bool TFmCfg::IsGroupEntry(int index) {
    // The order of the tests matters: the range is checked before the entry is read, and the
    // directory is null before FormCreate and after FormDestroy.
    return index >= 0 && index < GrpCBox.Count() && FGroupMap && FGroupMap->IndexOfName(GrpCBox.Strings(index)) >= 0;
}

// Ends what FormCreate began, while the window still exists.
void TFmCfg::FormClose(TCloseAction&) { DragAcceptFiles(Handle(), FALSE); }

void TFmCfg::FormDestroy() {
    FDragList.reset();
    FGroupMap.reset();
    // Hints can still arrive after the form is gone, and the handler would then use a destroyed
    // object.
    Application.OnHint = nullptr;
}

void TFmCfg::BtnOKClick() { Close(); }

// Matching shapes only means something while each monitor has a picture of its own.
void TFmCfg::MonitorsComboBoxChange() { CbMatchShape.SetEnabled(MonitorsComboBox.ItemIndex() == store::mmPerMonitor); }

void TFmCfg::BtnAboutClick() { ShowAboutBox(); }

// ---- groups ----

void TFmCfg::BtnGrpcfgClick() {
    // The groups may have been changed there, so the list box and FShownGroup are set again from
    // the selector afterwards.
    ShowGroupDialog();
    ShowSelectedGroup();
}

void TFmCfg::GrpCBoxChange() {
    // The selector already stands on the new group, so the old one is named through FShownGroup.
    // Going from group 0 to group 2 saves the list under entry 0, loads entry 2 and sets
    // FShownGroup to 2.
    if (IsGroupEntry(FShownGroup)) {
        try {
            SavePictureList(GrpCBox.Strings(FShownGroup));
        } catch (...) {
            // The list stays with its group: never written into the one just chosen.
            GrpCBox.SetItemIndex(FShownGroup);
            // Leaves before the new group is loaded, so the unsaved list stays on screen.
            throw;
        }
    }
    ShowSelectedGroup();
}

void TFmCfg::ShowSelectedGroup() {
    try {
        LoadPictureList(GrpCBox.Text());
    } catch (...) {
        FShownGroup = -1;  // the emptied list box belongs to no group
        throw;
    }
    // Set only after the load succeeded; from here on, closing may write the list box to this
    // group.
    FShownGroup = GrpCBox.ItemIndex();
    SetCountCaption();
}

void TFmCfg::ReadGroups() {
    TStringList names;
    // The selector receives the names read so far even when reading fails, while the directory is
    // filled in place.
    RunThenClose([&] { store::ReadGroups(basePath_, names, *FGroupMap); }, [&] { GrpCBox.SetItems(names); });
}

void TFmCfg::LoadPictureList(const std::string& name) {
    // Loaded into a list of its own, so the list box is filled in one step and only when the whole
    // load succeeded.
    TStringList pictures;
    try {
        store::LoadPictureList(*FGroupMap, name, pictures);
    } catch (...) {
        // Otherwise the previous group's pictures would stand under the new group's name.
        BmpListBox.Clear();
        throw;
    }
    BmpListBox.SetItems(pictures);
    RaiseHorizontalExtent();
}

// Writes whatever the list box holds under the given name; callers first make sure that it belongs
// to that group.
void TFmCfg::SavePictureList(const std::string& name) { store::SavePictureList(*FGroupMap, name, BmpListBox.Items()); }

// Creating needs the base path besides the directory, unlike renaming and deleting. None of the
// three touches the selector, which ReadGroups fills.
void TFmCfg::CreateGroup(const std::string& name) { store::CreateGroup(basePath_, *FGroupMap, name); }

void TFmCfg::RenameGroup(const std::string& oldName, const std::string& newName) {
    store::RenameGroup(*FGroupMap, oldName, newName);
}

void TFmCfg::DeleteGroup(const std::string& name) { store::DeleteGroup(*FGroupMap, name); }

// ---- colour and status line ----

void TFmCfg::PaBgColorClick() {
    TColorDialog dialog;
    dialog.Options = cdPreventFullOpen;
    dialog.Color = PaBgColor.Color();
    // A cancelled dialog leaves the colour as it was.
    if (!dialog.Execute()) return;
    PaBgColor.SetColor(dialog.Color);
    PaBgColor.Font.Color = ContrastColor(dialog.Color);
    // The font colour is set directly on the member, so the repaint is asked for here.
    PaBgColor.Invalidate();
}

// Of a hint in two parts, "short|long", the long part is shown. An empty hint empties the text,
// and the next tick brings back the default prompt. The scroll position is kept, so a new text
// goes on from where the old one was.
void TFmCfg::AppHint() { FScrollText = GetLongHint(Application.Hint); }

// Draws straight on the label, one fill-and-draw call; nothing is invalidated.
void TFmCfg::Timer1Timer() {
    if (FScrollText.empty()) FScrollText = LoadStr(IDS_DEFAULT_PROMPT);
    TCanvas canvas = LbScroll.Canvas();
    // The fill in this colour erases the text of the previous tick within the same call that draws
    // the new one.
    canvas.BrushColor = PaScroll.Color();
    canvas.TextRect(Rect(0, 0, LbScroll.Width(), LbScroll.Height()), FScrollPos, ScaleToDpi(2, Dpi.Dpi()), FScrollText);
    // Drawn first, then moved on. A label 366 wide begins at 366, then 362, 358 and so on, until
    // the whole text has left on the left side.
    FScrollPos = listedit::NextScrollPosition(FScrollPos, canvas.TextWidth(FScrollText), LbScroll.Width());
}

// ---- the picture list ----

void TFmCfg::SetCountCaption() { PaBase.SetCaption(listedit::CountCaption(BmpListBox.Count())); }

void TFmCfg::RaiseHorizontalExtent() {
    {
        ListWidths widths(BmpListBox);
        // The list box's Tag keeps the widest width found so far, so this call can only raise it.
        // Code that removes entries sets Tag to 0 first when the extent should shrink.
        BmpListBox.Tag = listedit::RaiseWidestWidth(widths, BmpListBox.Tag);
    }
    BmpListBox.SetHorizontalExtent(BmpListBox.Tag);
}

void TFmCfg::BtnDelClick() {
    // Without a focus item or entries nothing was removed, so caption and extent still hold.
    if (!listedit::DeleteSelected(BmpListBox, true)) return;
    SetCountCaption();
    // If the widest entry of 400 pixels was removed and the next measures 250, the extent falls to
    // 250; without the reset it would stay at 400.
    BmpListBox.Tag = 0;
    RaiseHorizontalExtent();
}

void TFmCfg::BmpListBoxKeyUp(WORD& key, TShiftState) {
    // Runs for every key released. Del removes the selected entries; after another key the entries
    // stay and the focus item is selected again.
    if (listedit::DeleteSelected(BmpListBox, key == VK_DELETE)) SetCountCaption();
}

void TFmCfg::BtnAllClsClick() {
    BmpListBox.Clear();
    SetCountCaption();
    BmpListBox.Tag = 0;
    // With no entries left to measure, the extent goes back to the width of the box itself.
    BmpListBox.SetHorizontalExtent(BmpListBox.Width());
}

void TFmCfg::BtnSortClick(TWinControl& sender) { listedit::SortList(BmpListBox, sender.Tag == 1); }

// FDragList is only working storage here, and MoveBlock leaves it empty. Moving B and C of A, B,
// C, D to the bottom gives target 4 - 2 = 2 and the order A, D, B, C.
void TFmCfg::BtnDownClick(TWinControl& sender) { listedit::MoveSelected(BmpListBox, *FDragList, sender.Tag == 1); }

void TFmCfg::BmpListBoxStartDrag() {
    // Forgets the mark of an earlier drag; otherwise the first move would draw its rectangle again
    // to erase it.
    FDropIndex = -1;
    // The texts are collected when the drag starts, because the drop removes the selected entries
    // and inserts from this list.
    listedit::CollectSelected(BmpListBox, *FDragList);
}

void TFmCfg::BmpListBoxDragOver(TWinControl*, int x, int y, TDragState, bool& accept) {
    accept = true;
    // The mark is handed over as a copy of the two fields and written back below, so the next move
    // knows which rectangle to erase.
    listedit::DropMark mark{FDropIndex, FDropRect};
    // With true, a point below the last entry gives -1, and the mark then goes to the last entry.
    listedit::MoveDropMark(BmpListBox, mark, BmpListBox.ItemAtPos(TPoint{x, y}, true),
                           [this](const TRect& rect) { BmpListBox.Canvas().DrawFocusRect(rect); });
    FDropIndex = mark.index;
    FDropRect = mark.rect;
}

void TFmCfg::BmpListBoxDragDrop(TWinControl*, int x, int y) {
    // Dropping A of A, B, C, D on C (index 2) gives B, C, A, D. Three of five entries dropped on
    // index 4 are inserted from index 2, so that the block fits.
    listedit::DropSelected(BmpListBox, *FDragList, BmpListBox.ItemAtPos(TPoint{x, y}, true));
}
