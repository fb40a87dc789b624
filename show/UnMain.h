// The slideshow window: full screen, or a child of the host window in the preview.
// It reads the settings and the picture list when created, shows one picture per
// timer tick, and closes on the first key press or mouse movement when asked to.
#pragma once

#include "render/Compositor.h"
#include "render/Direct3D.h"
#include "render/FramePacer.h"
#include "render/Renderer.h"
#include "show/Caption.h"
#include "show/Fade.h"
#include "show/FolderWatch.h"
#include "show/FramePainting.h"
#include "show/FrameScenes.h"
#include "show/ReadAhead.h"
#include "show/Schedule.h"
#include "show/SlideShow.h"
#include "store/PositionFile.h"
#include "store/PositionWriter.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Timer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TFmMain : public TForm {
public:
    // basePath names the settings and group files; by default the executable's path
    // without its extension.
    TFmMain();
    explicit TFmMain(std::string basePath);
    ~TFmMain() override;

    TImage GrpImage;
    TTimer Timer1;

    void FormCreate();
    void FormDestroy();
    void FormKeyDown(WORD& key, TShiftState shift);
    void FormMouseMove(TShiftState shift, int x, int y);
    // The schedule's timer: a frame, a tick due, or the end of a fade.
    void Timer1Timer();
    void AppActivate();
    // Writes the place of this run into the positions file, on the writer's thread:
    // only a full-screen run in an order that continues does. A file that cannot be
    // written keeps its old place; nothing is reported, as the place only saves the
    // user a repeat.
    void SavePlace();

    // Fills FPictureList with the list of the group bearing this name; leaves it
    // unchanged when no group does.
    void LoadGroupList(const std::string& groupName);
    bool ScaleToFit(TImage& control, int target);
    // A tick is due now, whatever the clock says: shows the pictures read ahead for
    // it (and starts reading the next tick's), or, while they are still being read,
    // shows them the moment they are ready. The window's thread never decodes.
    void ShowNextPicture();
    // The reading thread has the next tick ready.
    void PictureReady();
    // The folder entries' listing has changed the list of pictures: the first list
    // starts the show, later ones join it.
    void ListingChanged();

    // The run's state. The picture list, the two image objects, the size mode, the
    // interval and the slide position live in FShow, the state slide advance works on
    // (show/SlideShow.h); it is created in FormCreate and freed in FormDestroy.
    std::unique_ptr<SlideShow> FShow;
    int FMouseX = -1;  // the first mouse position seen; -1 = none yet
    int FMouseY = -1;
    int FFileCount = 0;  // length of the legacy list, for its take-over
    // Full screen over several monitors: the picture controls of the monitors after
    // the primary (whose control is GrpImage), in dealing order, and every monitor's
    // area in client coordinates, the primary's first. Empty with one monitor.
    std::vector<std::unique_ptr<TImage>> FMonitorImages;
    std::vector<TRect> FMonitorAreas;
    // Start-up clears it in the preview, where input must not end the run.
    bool FCloseOnInput = true;
    // The slot of the group shown, -1 for none, and the places of the positions file
    // as read at creation (with folder entries, as the reading thread read them for its
    // first tick); the full-screen run writes its own place into them.
    int FGroupSlot = -1;
    store::GroupPlaces FPlaces;
    // How often at most the place is written while the run lasts.
    uint64_t FPlaceWriteInterval = 60000;
    std::unique_ptr<store::PositionWriter> FPlaceWriter;  // made at the first write
    // The cross-fade's time in milliseconds (0: a cut), and the pan and zoom
    // (store::MotionMode).
    int FFadeTime = 0;
    int FMotion = 0;
    // The run's timing: what is shown when, and what each monitor shows at each
    // moment; none with an empty list. FClock gives its milliseconds.
    std::unique_ptr<Schedule> FSchedule;
    std::function<uint64_t()> FClock;
    // Prepares each tick's pictures while the one before is shown; none with an
    // empty list, and gone once a picture failed.
    TThreadSignal FPictureReady;  // before the reader, which raises it until it goes
    std::unique_ptr<ReadAhead> FReadAhead;
    // The numbers the schedule knows the pictures by: each monitor's shown picture
    // (its control holds it), and the pictures replaced but still drawn (fading out).
    std::vector<uint64_t> FShownPictures;
    // A picture leaving keeps its caption while it is drawn.
    struct LeavingPicture {
        std::unique_ptr<TGraphic> picture;
        std::shared_ptr<const CaptionPixels> caption;
    };
    std::map<uint64_t, LeavingPicture> FLeavingPictures;
    uint64_t FLastPicture = 0;
    // What the captions tell ("Show"/"Caption"), and the caption of each monitor's
    // picture, in dealing order (null: none).
    int FCaptionMode = store::cmNone;
    std::vector<std::shared_ptr<const CaptionPixels>> FCaptions;
    // A group with folder entries: the order to start in once the first list comes,
    // the signal by which the listing's thread says it has changed, and the watch
    // (before which the signal goes). FListStarted: the show has had its first list;
    // FWatchToldStarted: the watch knows its first picture is on the screen.
    store::OrderMode FStartOrder = store::omFromFirst;
    TThreadSignal FListingChanged;
    std::unique_ptr<FolderWatch> FFolderWatch;
    bool FListStarted = false;
    bool FWatchToldStarted = false;
    // The full-screen window draws through a renderer (Direct3D where it can, GDI
    // otherwise), made at its first frame on screen and let go of, in order, before
    // the window goes. The reading thread uploads each picture to it through the slot,
    // which outlives the window for an upload still running.
    struct RendererSlot {
        std::mutex mutex;
        std::shared_ptr<render::Renderer> renderer;
        // Until the renderer takes it over: the device made on a thread of its own
        // from the start, which the first pictures are uploaded to.
        std::shared_ptr<render::EarlyDevice> early;
    };
    TThreadSignal FDeviceMade;  // the early device is made (or could not be)
    std::shared_ptr<RendererSlot> FRendererSlot = std::make_shared<RendererSlot>();
    std::shared_ptr<render::Renderer> FRenderer;
    // The renderer's pixels of each picture the schedule may draw, by its number.
    std::map<uint64_t, std::shared_ptr<const RenderedPicture>> FRendered;
    // With Direct3D the display paces the frames of a fade or a motion: the swap
    // chain's waitable object tells when it can take the next one, and where that
    // does not wait (Wine) a timer of the display's refresh does. The loop waits for
    // either with the messages, so input is answered at once. FPacedFrames counts
    // the frames so paced (drawn, or found unchanged).
    render::FramePacer FFramePacer{0};
    TWaitHandle FFrameReady;
    TFrameTimer FFrameTimer;
    int64_t FPresentedAt = 0;  // microseconds of the steady clock
    uint64_t FPacedFrames = 0;
    // Cleared, frames come from Timer1 on every backend (tests drawing each frame).
    bool FPaceFrames = true;
    // Runs after each frame shown, through the renderer or painted (benchmarks time
    // the frames by it).
    std::function<void()> FOnFrame;

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;

private:
    void WMSysCommand(TMessage& message);
    void hideWindow();
    // Input ends a full-screen run: the window goes at once, the run after it.
    void closeOnInput();
    // The client area the picture is placed in: the window's own once shown, before
    // that the area the maximized window is going to cover.
    TRect pictureArea();
    // Covers every monitor when there is more than one, each with a control of its own.
    void keepMemoryForMonitors();
    void coverMonitors();
    bool coversMonitors() const { return FMonitorAreas.size() > 1; }
    std::vector<TImage*> monitorImages();
    std::vector<MonitorLayout> monitorLayouts();
    void startShow();
    void watchFolders(store::OrderMode order, TStringList entries);
    // Carries out what the schedule asks at this moment: shows a tick, lets go of
    // pictures, starts reading, writes the place, arms the timer, repaints.
    void carryOut();
    // Takes the ready tick onto the monitors' controls and tells the schedule what
    // each now shows.
    void showPrepared(uint64_t now, PreparedTick tick);
    void retirePictures();
    void armTimer(uint64_t now);
    std::vector<TRect> scheduleAreas();
    void addFrameChild();
    // Draws the frame of this moment: the one place the window draws pictures.
    void paintFrame(PixelBuffer& target, const TRect& clip);
    // The full-screen window's frame of this moment through the renderer; false
    // where the window draws with the processor into its pixels (the preview, a
    // window not on screen yet). `again`: the window was uncovered.
    bool drawsThroughRenderer() const;
    void makeRenderer();
    // True when a frame was shown.
    bool renderFrame(bool again);
    // The frame's scenes of the renderer's pixels of its pictures.
    std::vector<render::Scene> scenesOf(const Frame& frame);
    // Whether the display paces the frames (Direct3D), rather than Timer1.
    bool framesPaced() const;
    // After each frame: waits for the display's next one while frames are wanted,
    // and for nothing while nothing moves.
    void paceFrames(bool presented);
    void frameReady();
    void pacedFrame();
    void releaseRenderer();
    const TGraphic* pictureNumbered(uint64_t picture);
    const CaptionPixels* captionOf(uint64_t picture) const;
    bool keepsPlace() const;
    void addImageChild(TImage& image);
    // The part of the control seen, in client coordinates.
    TRect imageBounds(const TImage& image) const;

    std::string basePath_;
    FrameLayers frameLayers_;        // what a frame keeps for the next
    render::Compositor compositor_;  // the processor's frames of the renderer's pixels
    // The renderer's pictures retired, let go of once the frame is drawn.
    std::vector<std::shared_ptr<const RenderedPicture>> retiredRendered_;
    bool moving_ = false;            // the last frame moved: the next is painted too
    bool rendererReleased_ = false;  // the window is going: nothing is drawn any more
};

// The window of this run; set while it exists.
extern TFmMain* FmMain;
// The host window of the preview; 0 when not previewing. Set before FmMain is created.
extern HWND PreviewWnd;
