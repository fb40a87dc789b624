#include "show/SlideShow.h"

#include "base/SysUtils.h"
#include "show/Dealing.h"
#include "show/Placement.h"
#include "store/Settings.h"

PictureList MakePictureList(TStringList list) { return std::make_shared<const TStringList>(std::move(list)); }

namespace {

bool shuffled(const SlideShow& show) { return show.FRounds && show.FRounds->Count() == show.FPictureList->Count(); }

// The 0-based list entry of the picture `steps` after the next one.
int entryAhead(SlideShow& show, int steps) {
    if (shuffled(show)) return show.FRounds->EntryAhead(steps);
    return (show.FSlideIndex - 1 + steps) % show.FPictureList->Count();
}

// The next `steps` pictures are used up, shown or not.
void advance(SlideShow& show, int steps) {
    if (shuffled(show))
        show.FRounds->Advance(steps);
    else
        show.FSlideIndex = NextPosition(show.FSlideIndex, show.FPictureList->Count(), steps);
}

// Reads the picture file with the reader of its kind and hands it to the JPEG
// object. Other extensions read nothing: the JPEG object keeps the picture it held.
// Before reading, the reader, the JPEG object and the hidden controls let go of the
// last picture, so that the file is read into the memory it frees instead of
// beside it. False when nothing was read.
bool loadPicture(SlideShow& show, const std::string& path, TJPEGImage& target, const std::vector<TImage*>& hidden) {
    const PictureKind* kind = PictureKindOf(path);
    if (!kind) return false;
    std::unique_ptr<TGraphic>& reader = show.FReaders[kind];
    if (!reader) reader = kind->create();
    for (TImage* image : hidden) image->Picture().Assign(nullptr);
    target.Clear();
    reader->Clear();
    reader->LoadFromFile(path);
    target.Assign(*reader);
    return true;
}

void placeOn(SlideShow& show, size_t control, TImage& image, const TJPEGImage& picture, const std::string& path) {
    if (show.FShownPaths.size() <= control) show.FShownPaths.resize(control + 1);
    show.FShownPaths[control] = path;
    image.Picture().Assign(picture);
    LayoutPicture(image, show.FSizeMode);
}

void showOn(SlideShow& show, size_t control, TImage& image, const TJPEGImage& picture, const std::string& path) {
    placeOn(show, control, image, picture, path);
    // Decoded now, inside the tick: a paint then only blends the result. A moving
    // picture is prepared for its path instead.
    if (show.FMotion == 0) image.Prepare();
    image.SetVisible(true);
}

// The next picture of the list, loaded once, on every control given: the one
// picture control, or every monitor's with FMonitors 1.
void showSamePicture(SlideShow& show, const std::vector<TImage*>& images, IntervalTimer& timer,
                     const FileExistsTest& fileExists) {
    if (show.FPictureList->Count() == 0) return;
    // Stopped while loading: no tick queues up behind a slow load, and after an error
    // the slideshow stays where it failed.
    timer.SetInterval(0);
    const std::string& path = (*show.FPictureList)[entryAhead(show, 0)];
    if (fileExists(AnsiUpperCase(path))) {
        for (TImage* image : images) image->SetVisible(false);
        loadPicture(show, path, show.FJpeg, images);
        show.FJpeg.SetApplyOrientation(show.FAutoRotate);
        for (size_t m = 0; m < images.size(); ++m) placeOn(show, m, *images[m], show.FJpeg, path);
        // One decode for every monitor's drawing of it.
        if (show.FMotion == 0) TImage::PrepareTogether({images.begin(), images.end()});
        for (TImage* image : images) image->SetVisible(true);
    }
    advance(show, 1);
    timer.SetInterval(show.FInterval);
}

// FMonitors 2: the next paths of the list, one to each monitor.
void showPicturePerMonitor(SlideShow& show, const std::vector<TImage*>& images, IntervalTimer& timer,
                           const FileExistsTest& fileExists) {
    const int count = show.FPictureList->Count();
    if (count == 0) return;
    timer.SetInterval(0);
    const int monitors = static_cast<int>(images.size());
    while (show.FDealt.size() < images.size()) show.FDealt.push_back(std::make_unique<TJPEGImage>());
    std::vector<std::optional<Shape>> pictures(images.size());
    std::vector<std::string> paths(images.size());
    std::vector<Shape> shapes;
    for (size_t m = 0; m < images.size(); ++m) {
        shapes.push_back(ShapeOf(images[m]->ParentClientWidth(), images[m]->ParentClientHeight()));
        const std::string& path = (*show.FPictureList)[entryAhead(show, static_cast<int>(m))];
        if (!fileExists(AnsiUpperCase(path))) continue;
        paths[m] = path;
        TJPEGImage& dealt = *show.FDealt[m];
        try {
            // The monitor's control keeps its picture (and its pixels) until the new one comes.
            if (!loadPicture(show, path, dealt, {})) continue;
        } catch (...) {
            images[m]->SetVisible(false);
            throw;
        }
        dealt.SetApplyOrientation(show.FAutoRotate);
        // The shape as shown: after the picture's recorded orientation.
        pictures[m] = ShapeOf(dealt.Width(), dealt.Height());
    }
    std::vector<int> order(images.size());
    for (size_t m = 0; m < order.size(); ++m) order[m] = static_cast<int>(m);
    if (show.FMatchShape) order = MatchShapes(shapes, pictures);
    for (size_t m = 0; m < images.size(); ++m)
        if (pictures[m]) {
            const auto dealt = static_cast<size_t>(order[m]);
            showOn(show, m, *images[m], *show.FDealt[dealt], paths[dealt]);
        }
    advance(show, monitors);
    timer.SetInterval(show.FInterval);
}

}  // namespace

void StartOrder(SlideShow& show, store::OrderMode order, const store::GroupPlace* place, uint64_t seed) {
    show.FOrder = order;
    show.FRounds.reset();
    show.FSlideIndex = 1;
    if (order == store::omContinue) show.FSlideIndex = store::ContinuePosition(*show.FPictureList, place);
    if (order == store::omShuffled) show.FRounds = store::ResumeShuffle(*show.FPictureList, place, seed);
}

void ChangeList(SlideShow& show, PictureList list, uint64_t seed) {
    if (!list) list = MakePictureList({});
    if (shuffled(show))
        show.FRounds = store::RelistShuffle(*show.FPictureList, *show.FRounds, *list, seed);
    else
        show.FSlideIndex = store::RelistPosition(*show.FPictureList, show.FSlideIndex, *list);
    show.FPictureList = std::move(list);
}

std::optional<store::GroupPlace> CurrentPlace(const SlideShow& show, int slot) {
    const std::function<store::GroupPlace()> place = PlaceLater(show, slot);
    if (!place) return std::nullopt;
    return place();
}

std::function<store::GroupPlace()> PlaceLater(const SlideShow& show, int slot) {
    // The list is held by the place until it is made.
    PictureList list = show.FPictureList;
    if (show.FOrder == store::omFromFirst || list->Count() == 0) return {};
    if (shuffled(show))
        return [list, slot, rounds = *show.FRounds] { return store::ShuffledPlace(*list, slot, rounds); };
    return [list, slot, next = show.FSlideIndex] { return store::ListPlace(*list, slot, next); };
}

void ShowNextPicture(SlideShow& show, TImage& image, IntervalTimer& timer, const FileExistsTest& fileExists) {
    showSamePicture(show, {&image}, timer, fileExists);
}

void ShowNextPictures(SlideShow& show, const std::vector<TImage*>& images, IntervalTimer& timer,
                      const FileExistsTest& fileExists) {
    if (images.empty()) return;
    if (images.size() == 1 || show.FMonitors == store::mmPrimaryOnly) {
        ShowNextPicture(show, *images.front(), timer, fileExists);
    } else if (show.FMonitors == store::mmSamePicture) {
        showSamePicture(show, images, timer, fileExists);
    } else {
        showPicturePerMonitor(show, images, timer, fileExists);
    }
}
