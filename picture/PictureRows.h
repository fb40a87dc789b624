// The way a picture's pixels travel from its reader to a surface: the reader
// decodes rows at its best reduced scale and pushes them into a sink, which runs
// them through the per-row transforms and the resampler.
#pragma once

#include "base/Types.h"

#include <atomic>
#include <cstdint>

// The bytes of one pixel in a row: blue, green, red, and with 4 channels a fourth
// byte, which is alpha (with the colours premultiplied by it) when `alpha` is set
// and ignored otherwise. Rows with `cmyk` set hold 4 channels of inks instead, for
// the picture's colour transform, which turns them into blue, green, red and a
// fourth byte to ignore before they are scaled.
struct RowFormat {
    RowFormat(int channelCount = 3, bool hasAlpha = false, bool inks = false)
        : channels(channelCount), alpha(hasAlpha), cmyk(inks) {}
    int channels;
    bool alpha;
    bool cmyk;
};

// Where a reader sends the rows of a picture.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The reader produces a picture of width x height pixels in this format. The
    // answer is the part of it needed: the columns each pushed row holds and the
    // rows to push, from its top, in order. Nothing is needed when it is empty.
    virtual TRect Begin(int width, int height, RowFormat format) = 0;
    // Begin for a reader that can push the rows of a picture in 3 channels as planes
    // instead, where the rows needed are whole and from the picture's top: each row's
    // first, second and third samples of all its pixels one after another (a JPEG's
    // luma, blue and red differences), turned into colours by the sink where that
    // takes work off the reader's thread. `planes` answers, once for the picture,
    // whether the rows are to come so. A sink that takes no planes keeps this one.
    virtual TRect Begin(int width, int height, RowFormat format, bool& planes) {
        planes = false;
        return Begin(width, height, format);
    }
    virtual void PushRow(const uint8_t* pixels) = 0;
    // Room for the next `rows` rows (the columns Begin asked for), one after another,
    // where a reader may decode them instead of pushing copies: PushRow of each row
    // of this very room takes it as it is. Null when the sink has none.
    virtual uint8_t* RowSpace(int /*rows*/) { return nullptr; }
    // True once no more rows are needed.
    virtual bool Done() const = 0;
};

// A change made to each decoded row before it is scaled (a colour conversion).
class RowTransform {
public:
    virtual ~RowTransform() = default;
    // Changes `count` pixels of the format in place.
    virtual void Apply(uint8_t* pixels, int count, RowFormat format) const = 0;
};

// Lets a thread be told to stop reading: while one lives, the pictures decoded on
// its thread stop between rows once its flag is set, as if no more rows were
// needed (libjpeg also between the scans it takes in before the first row). A
// drawing stopped so is not finished.
class ReadingCancel {
public:
    explicit ReadingCancel(const std::atomic<bool>& flag);
    ~ReadingCancel();
    ReadingCancel(const ReadingCancel&) = delete;
    ReadingCancel& operator=(const ReadingCancel&) = delete;
    // Whether the reading on the calling thread is to stop.
    static bool Requested();
    // The calling thread's flag, for a library that asks from threads of its own;
    // null when none is set.
    static const std::atomic<bool>* Flag();

private:
    const std::atomic<bool>* previous_;
};

// The most of a picture file read at once, so that a reading told to stop ends soon.
constexpr size_t kReadPiece = size_t{4} << 20;
