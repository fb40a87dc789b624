// Pictures of the class library. A graphic knows its natural size and is a reader:
// it decodes its rows into a sink at the size it is drawn. Drawing runs those rows
// through the resampler and the orientation step into a surface of the graphic's
// own, which is blended over the target. Portable: the Win32 layer only copies a
// finished buffer to the screen.
#pragma once

#include "base/Types.h"
#include "picture/Exif.h"
#include "picture/Orientation.h"
#include "picture/PictureRows.h"
#include "picture/PixelBuffer.h"
#include "picture/Surface.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TGraphic {
public:
    TGraphic() = default;
    // A copy draws for itself: what the original has drawn is not copied.
    TGraphic(const TGraphic&) {}
    TGraphic& operator=(const TGraphic&) {
        surface_.Clear();
        return *this;
    }
    virtual ~TGraphic() = default;

    // The natural size as shown, after the orientation.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }

    // Renders the part `visible` (target coordinates) of the picture stretched to
    // `destination` into the graphic's surface, unless it holds that already.
    // Never raises: damaged data renders what was decoded before the damage, and
    // without the memory nothing is rendered.
    void Prepare(const TRect& destination, const TRect& visible);
    // One drawing for PrepareTogether: a graphic and the areas its Prepare takes.
    struct Drawing {
        TGraphic* graphic = nullptr;
        TRect destination;
        TRect visible;
    };
    // Prepares each graphic for its own areas, as Prepare does, with one decode of
    // them all: the reader's rows go to every drawing's resampler. The graphics must
    // show the same picture (copies of one), such as one picture on several monitors.
    static void PrepareTogether(const std::vector<Drawing>& drawings);
    // Draws the whole picture stretched to `destination` (which may lie partly
    // outside the target): prepared as above, then blended over the target's pixels
    // inside `clip` and the target. Pixels not decoded leave the target as it was.
    void Draw(PixelBuffer& target, const TRect& destination, const TRect& clip);
    // The part of the target a Draw with these arguments covers with opaque pixels
    // (prepared here, so that the Draw only copies); empty when nothing is sure.
    TRect OpaqueArea(const PixelBuffer& target, const TRect& destination, const TRect& clip);
    // What was prepared last, of whatever layout, for drawing without decoding
    // anything; null when nothing is held.
    const Surface* Prepared() const { return surface_.Held() ? &surface_ : nullptr; }
    // Lets go of what was prepared, giving its memory back: where its pixels are held
    // elsewhere (a renderer's), so that a picture is not held twice.
    void ReleasePrepared() { surface_.Release(); }

    // The reader: decodes the picture, as stored, for drawing at drawnWidth x
    // drawnHeight (stored orientation), at the smallest scale of its own that still
    // covers that size, and pushes the rows the sink asks for. Stops silently at
    // damaged data. Raises only when memory runs out.
    virtual void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const = 0;
    // How the stored pixels are turned to be shown.
    virtual Orientation PictureOrientation() const { return Orientation::Normal; }
    // When the picture was taken, as its EXIF data records it; none by default.
    virtual std::optional<ExifDateTime> DateTaken() const { return std::nullopt; }
    // A change made to each decoded row (colour conversion); none by default.
    virtual const RowTransform* ColourTransform() const { return nullptr; }

    // An independent object showing the same picture (shared data where immutable).
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    virtual void LoadFromFile(const std::string& path) = 0;
    // Lets go of the picture and what was drawn of it: empty afterwards.
    virtual void Clear() = 0;

protected:
    // Derived classes call it whenever their picture changes.
    void PictureChanged() { surface_.Clear(); }

private:
    struct Rendering;
    void render(const TRect& destination, const TRect& visible);

    Surface surface_;
};
