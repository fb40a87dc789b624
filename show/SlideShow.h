// Slide advance: loading the picture at the current position of the picture list
// into the picture control, placing it, moving on with wrap-around and pacing the
// slide timer. Plain logic over the window's state, the picture control and the
// timer, so it runs in tests without a window.
//
// The slideshow window holds a SlideShow (its fields FPictureList, FJpeg, ...) and
// calls, at its creation and on each tick of Timer1:
//     ShowNextPicture(show, GrpImage, Timer1);
// with Timer1 seen as an IntervalTimer and GrpImage told the window's client size.
// An error propagates to the event handler around the call.
#pragma once

#include "base/Classes.h"
#include "base/Files.h"
#include "picture/Jpeg.h"
#include "picture/PictureKinds.h"
#include "show/Caption.h"
#include "store/PictureOrder.h"
#include "vcl/ExtCtrls.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The paths of a run, 0-based: a list never changed once made, which the window, its
// reading thread and a place being written share. A new listing replaces it whole,
// so no thread copies 100,000 paths to keep its own.
using PictureList = std::shared_ptr<const TStringList>;
// Takes the paths given, without copying them.
PictureList MakePictureList(TStringList list);

// The state of a running slideshow, owned by the slideshow window.
struct SlideShow {
    PictureList FPictureList = MakePictureList({});  // the paths of this run; never null
    int FSlideIndex = 1;  // 1-based position of the next picture; 1 .. count while the list is not empty
    store::OrderMode FOrder = store::omFromFirst;
    // Shuffled: the rounds the pictures are taken from (FSlideIndex then stays as it
    // is). In list order there are none.
    std::optional<store::ShuffledRounds> FRounds;
    int FInterval = 0;           // milliseconds between slides; 0 leaves the timer stopped
    int FSizeMode = 0;           // placement of each picture (show/Placement.h)
    bool FAutoRotate = true;     // pictures turned to their recorded orientation (off: as stored)
    int FMonitors = 2;           // how several monitors show pictures (store::MonitorsMode)
    bool FMatchShape = true;     // portrait pictures swapped onto portrait monitors within a tick
    CaptionStyle FCaptionStyle;  // what each picture's caption tells, and how it is drawn
    // Pan and zoom (store::MotionMode): with motion the pictures are prepared for the
    // path they take, not here; the paths are drawn from the seed.
    int FMotion = 0;
    uint64_t FMotionSeed = 0;
    TJPEGImage FJpeg;  // every picture passes through it; holds the last one loaded
                       // until a file of a listed kind is read next
    // One reader per picture kind, made when a file of the kind first comes and
    // reused for the run; FJpeg takes each picture read from it.
    std::map<const PictureKind*, std::unique_ptr<TGraphic>> FReaders;
    // The pictures one tick deals to the monitors, one object per monitor kept for
    // the run, until each goes to its monitor's control.
    std::vector<std::unique_ptr<TJPEGImage>> FDealt;
    // The file of the picture each control was last given, by control (dealing
    // order): what its caption names.
    std::vector<std::string> FShownPaths;
};

// Sets the order (FOrder) and where the run starts, from the place the last full-screen
// run of the group left (none: as if new): in list order from the first picture or
// after the last one shown; shuffled, resuming the round with FRounds. The list must
// be read before.
void StartOrder(SlideShow& show, store::OrderMode order, const store::GroupPlace* place, uint64_t seed);
// The list changes under the show (a folder entry listed afresh): the order keeps its
// place by the paths (store::RelistPosition, store::RelistShuffle) and the list
// becomes FPictureList.
void ChangeList(SlideShow& show, PictureList list, uint64_t seed);
// The place the run has got to, for the positions file; none in the first order and
// with an empty list.
std::optional<store::GroupPlace> CurrentPlace(const SlideShow& show, int slot);
// The same place made later, on another thread: what it needs of the order is copied
// now; the list, whose fingerprints take milliseconds, is held and read then. Empty
// when the run keeps no place.
std::function<store::GroupPlace()> PlaceLater(const SlideShow& show, int slot);

// Whether a file (not a folder) exists at the path.
using FileExistsTest = std::function<bool(const std::string& path)>;

// Shows the picture at FSlideIndex: loads it by its extension (the kind's reader
// reads the file, then FJpeg takes its picture; any other extension loads nothing
// and shows FJpeg's picture again), tells FJpeg whether to apply the picture's
// recorded orientation (FAutoRotate), hands FJpeg to the control, lays it out in
// FSizeMode, renders it for that layout and shows it; a missing file leaves the
// control as it is. Shuffled, the picture is the next of FRounds instead, which
// moves on in its place. The control, hidden while loading, FJpeg and the reader let go
// of the last picture before the next file is read, so that one picture's memory
// serves both. Then advances
// FSlideIndex, wrapping to 1, and sets the timer's interval to FInterval. The timer
// stands at 0 while loading, so an error (which propagates) leaves it stopped, the
// control hidden and the position where it was. An empty list does nothing at all.
// The existence test gets the path in upper case.
void ShowNextPicture(SlideShow& show, TImage& image, IntervalTimer& timer,
                     const FileExistsTest& fileExists = files::fileExists);

// The same for a window over several monitors: `images` are the monitors' controls
// in dealing order (show/Dealing.h), each told its monitor's area. With one control,
// or FMonitors 0 (the primary's control only), it is ShowNextPicture. FMonitors 1:
// the picture goes to every control. Otherwise each monitor takes the next path of
// the order in turn (the list, or FRounds), loaded by the same rules: a missing file or an unlisted extension
// leaves that monitor's picture; with FMatchShape the pictures of one tick are
// swapped onto monitors of their shape. An error leaves the failing monitor's control
// hidden, the position where the tick began and the timer stopped.
void ShowNextPictures(SlideShow& show, const std::vector<TImage*>& images, IntervalTimer& timer,
                      const FileExistsTest& fileExists = files::fileExists);
