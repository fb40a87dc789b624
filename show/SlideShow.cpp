#include "show/SlideShow.h"

#include "show/Placement.h"
#include "vcl/SysUtils.h"

namespace {

// Reads the picture file with the reader of its kind and hands it to the JPEG
// object. Other extensions read nothing: the JPEG object keeps the picture it held.
void loadPicture(SlideShow& show, const std::string& path) {
    const PictureKind* kind = PictureKindOf(path);
    if (!kind) return;
    std::unique_ptr<TGraphic>& reader = show.FReaders[kind];
    if (!reader) reader = kind->create();
    reader->LoadFromFile(path);
    show.FJpeg.Assign(*reader);
}

}  // namespace

void ShowNextPicture(SlideShow& show, TImage& image, IntervalTimer& timer, const FileExistsTest& fileExists) {
    if (show.FPictureList.Count() == 0) return;
    // Stopped while loading: no tick queues up behind a slow load, and after an error
    // the slideshow stays where it failed.
    timer.SetInterval(0);
    const std::string& path = show.FPictureList[show.FSlideIndex - 1];
    if (fileExists(AnsiUpperCase(path))) {
        image.SetVisible(false);
        loadPicture(show, path);
        show.FJpeg.SetApplyOrientation(show.FAutoRotate);
        image.Picture().Assign(show.FJpeg);
        LayoutPicture(image, show.FSizeMode);
        // Decoded now, inside the tick: a paint then only blends the result.
        image.Prepare();
        image.SetVisible(true);
    }
    ++show.FSlideIndex;
    if (show.FSlideIndex > show.FPictureList.Count()) show.FSlideIndex = 1;
    timer.SetInterval(show.FInterval);
}
