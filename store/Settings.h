// The settings file: its name beside the executable, its keys with their defaults,
// and the orders in which the two windows read it and the settings dialog writes it.
//
// The slideshow's creation:
//     TIniFile ini(store::SettingsFilePath(basePath));
//     const store::Settings settings = store::ReadSlideshowSettings(ini);
//     FInterval = settings.IntervalMilliseconds(); FFileCount = settings.fileCount;
//     FSizeMode = settings.sizeMode; FAutoRotate = settings.AutoRotate();
//     Color = settings.BackColor();                 // may raise the conversion error
//     store::ResolveSlideshowList(basePath, ini, settings.groupName, FFileCount, *FPictureList);
//
// The dialog's closing:
//     TIniFile ini(store::SettingsFilePath(basePath));
//     store::SaveDialogSettings(ini, {SpinTime value, size index, colour, GrpCBox text, check box},
//                               [&] { store::SavePictureList(*FGroupMap, name, BmpListBox items); });
#pragma once

#include "base/Colors.h"
#include "base/IniFiles.h"
#include "store/PictureOrder.h"

#include <cstdint>
#include <functional>
#include <string>

namespace store {

// The executable's full path without its extension: the settings file, the group
// files and the legacy list file are named by appending to it.
std::string BasePath(const std::string& exeName);
// The base path and ".INI", not upper-cased.
std::string SettingsFilePath(const std::string& basePath);

// Every key of the settings file with its default.
struct IntegerKey {
    const char* section;
    const char* key;
    int32_t defaultValue;
};
struct TextKey {
    const char* section;
    const char* key;
    const char* defaultValue;
};

// How the pictures are shown when there is more than one monitor ("Show"/"Monitors");
// the slideshow deals any other stored value as a picture per monitor.
enum MonitorsMode {
    mmPrimaryOnly = 0,  // the picture on the primary monitor, the others show the background
    mmSamePicture = 1,  // the same picture on every monitor
    mmPerMonitor = 2    // the next pictures of the list, one to each monitor
};

// The pan and zoom of the pictures shown ("Show"/"Motion"); the slideshow shows any
// other stored value as still pictures.
enum MotionMode {
    moNone = 0,    // still pictures
    moGentle = 1,  // a slow zoom up to 1.15 of the placed size, with a pan
    moStrong = 2   // the same up to 1.3
};

// The line or two shown with each picture ("Show"/"Caption"); the slideshow shows
// nothing for any other stored value.
enum CaptionMode {
    cmNone = 0,
    cmDateTaken = 1,
    cmDateAndFolder = 2,  // the date taken, and the name of the picture's folder
    cmFileName = 3
};

namespace keys {
inline constexpr IntegerKey TimeCount{"Time", "Count", 20};  // tenths of a second
inline constexpr IntegerKey SizeMode{"Show", "Size", 0};
inline constexpr TextKey BackColor{"Show", "BackColor", "$00000000"};
inline constexpr TextKey GroupName{"File", "GroupName", "標準"};
inline constexpr IntegerKey LegacyCount{"File", "Count", 0};
inline constexpr IntegerKey AutoRotate{"Show", "AutoRotate", 1};        // 1: pictures shown as recorded, 0: as stored
inline constexpr IntegerKey Monitors{"Show", "Monitors", 2};            // a MonitorsMode
inline constexpr IntegerKey MatchShape{"Show", "MatchShape", 1};        // 1: portrait pictures go to portrait monitors
inline constexpr IntegerKey Order{"Show", "Order", 0};                  // a store::OrderMode
inline constexpr IntegerKey Fade{"Show", "Fade", 0};                    // tenths of a second; 0: a cut
inline constexpr IntegerKey Motion{"Show", "Motion", 0};                // a MotionMode
inline constexpr IntegerKey FolderEntries{"File", "FolderEntries", 0};  // 1: a dropped folder is one entry
inline constexpr IntegerKey Caption{"Show", "Caption", 0};              // a CaptionMode
// The legacy list's n-th path is "File"/"File_" followed by n, default "".
std::string LegacyPathKey(int n);
}  // namespace keys

int32_t Read(const TIniFile& ini, const IntegerKey& key);
std::string Read(const TIniFile& ini, const TextKey& key);

// The values the windows read. Reading itself never fails; the colour text is
// converted by BackColor(), which raises "'%s' は整数ではありません" for a text that
// is neither a colour name nor a number, at the step where the window applies it.
struct Settings {
    int32_t timeCount = keys::TimeCount.defaultValue;
    int32_t sizeMode = keys::SizeMode.defaultValue;
    std::string backColorText = keys::BackColor.defaultValue;
    std::string groupName = keys::GroupName.defaultValue;
    int32_t fileCount = keys::LegacyCount.defaultValue;
    int32_t autoRotate = keys::AutoRotate.defaultValue;
    int32_t monitors = keys::Monitors.defaultValue;
    int32_t matchShape = keys::MatchShape.defaultValue;
    int32_t order = keys::Order.defaultValue;
    int32_t fade = keys::Fade.defaultValue;
    int32_t motion = keys::Motion.defaultValue;
    int32_t folderEntries = keys::FolderEntries.defaultValue;
    int32_t caption = keys::Caption.defaultValue;

    TColor BackColor() const { return StringToColor(backColorText); }
    // The change time in milliseconds, with the platform's 32-bit arithmetic.
    int32_t IntervalMilliseconds() const;
    // Whether pictures are turned to their recorded orientation: any value but 0.
    bool AutoRotate() const { return autoRotate != 0; }
    // Whether pictures dealt to monitors of other shapes are swapped: any value but 0.
    bool MatchShape() const { return matchShape != 0; }
    // The order of the pictures: any value but 1 and 2 is list order from the first.
    OrderMode Order() const { return OrderModeOf(order); }
    // The pan and zoom: any value but 1 and 2 is none.
    MotionMode Motion() const { return motion == moGentle || motion == moStrong ? MotionMode(motion) : moNone; }
    // Whether a dropped folder becomes one entry, listed afresh at every start: 1 only.
    bool FolderEntries() const { return folderEntries == 1; }
    // What is shown with each picture: any value but 1 to 3 is nothing.
    CaptionMode Caption() const {
        return caption >= cmDateTaken && caption <= cmFileName ? CaptionMode(caption) : cmNone;
    }
};

// "Time"/"Count", "File"/"Count", "Show"/"Size", "Show"/"BackColor", "File"/"GroupName",
// "Show"/"AutoRotate", "Show"/"Monitors", "Show"/"MatchShape", "Show"/"Order", "Show"/"Fade",
// "Show"/"Motion", "File"/"FolderEntries", "Show"/"Caption".
Settings ReadSlideshowSettings(const TIniFile& ini);

// What the settings dialog writes when it closes.
struct DialogValues {
    int32_t timeCount;
    int32_t sizeIndex;  // -1 when no size entry is selected
    TColor backColor;
    std::string groupName;  // "" when no group is selected
    bool autoRotate = true;
    int32_t monitorsIndex = keys::Monitors.defaultValue;  // -1 when no entry is selected
    bool matchShape = true;
    int32_t orderIndex = keys::Order.defaultValue;  // -1 when no entry is selected
    int32_t fade = keys::Fade.defaultValue;
    int32_t motion = keys::Motion.defaultValue;  // written as it is: a stored value not offered is kept
    bool folderEntries = false;
    int32_t caption = keys::Caption.defaultValue;  // likewise
};

// The fade times the settings dialog offers, in tenths of a second, in its list's
// order ("なし" first); the entry of a stored time, -1 for one not offered; and the
// time to store for an entry, `kept` (the stored one) for none.
inline constexpr int32_t kFadeChoices[] = {0, 5, 10, 20};
int FadeChoiceIndex(int32_t tenths);
int32_t FadeChoiceTenths(int index, int32_t kept);
// The value to store for a drop-down list whose entries are the values 0, 1, ...:
// the chosen entry, or `kept` (the stored value) while none is chosen.
inline int32_t EntryOrKept(int index, int32_t kept) { return index >= 0 ? index : kept; }

// Writes "Time"/"Count", "Show"/"Size", "Show"/"BackColor", "File"/"GroupName",
// "Show"/"AutoRotate" (1 or 0), "Show"/"Monitors", "Show"/"MatchShape" (1 or 0), "Show"/"Order", "Show"/"Fade",
// "Show"/"Motion", "File"/"FolderEntries" (1 or 0), "Show"/"Caption" in this order, then runs saveShownList (the shown
// list's SavePictureList), then flushes the file on every path. A failing step raises and skips the steps after it
// except the flush; the first error is the one reported.
void SaveDialogSettings(TIniFile& ini, const DialogValues& values, const std::function<void()>& saveShownList);

}  // namespace store
