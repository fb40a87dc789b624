#include "picture/Jpeg.h"

#include "base/Files.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "picture/Exif.h"
#include "picture/FileBytes.h"
#include "picture/JpegMemory.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports a fatal error through error_exit, which must not return. Ours
// jumps back with longjmp to a small wrapper around each library call; the
// wrappers hold no object with a destructor, so nothing of C++ is skipped, and the
// error becomes a return value (and an exception at the loading level).
namespace {

struct ErrorManager {
    jpeg_error_mgr base;  // first, so that libjpeg's pointer is ours
    std::jmp_buf jump;
    bool watchInputEnd;  // while the rows of a single-scan picture are read
};

ErrorManager* ErrorsOf(j_common_ptr info) { return reinterpret_cast<ErrorManager*>(info->err); }

void ErrorExit(j_common_ptr info) { std::longjmp(ErrorsOf(info)->jump, 1); }

// Warnings (damaged data behind a valid header) are not shown. While the rows of a
// single-scan picture are decoded, the end of its data ends the decoding: every row
// after it would be blank, and a hostile header can promise billions of them.
void EmitMessage(j_common_ptr info, int level) {
    ErrorManager* errors = ErrorsOf(info);
    if (level >= 0 || !errors->watchInputEnd) return;
    const int code = errors->base.msg_code;
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    // Only a restart marker of a picture with restart intervals lets decoding go on.
    const int marker = decompress->unread_marker;
    const bool restart = decompress->restart_interval != 0 && marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
    if (code == JWRN_JPEG_EOF || (code == JWRN_HIT_MARKER && !restart)) {
        std::longjmp(errors->jump, 1);
    }
}

void OutputMessage(j_common_ptr) {}

// Progressive pictures are decoded scan by scan while decompression starts; a
// picture of too many scans is refused, and a reading asked to stop ends here too,
// long before the first row of a large progressive picture.
void ProgressMonitor(j_common_ptr info) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > TJPEGImage::kMaxScans || ReadingCancel::Requested()) ErrorExit(info);
}

// A source of the whole file in memory; past its end it supplies an end-of-image
// marker, as the library's file source does, so that an empty or truncated file
// reads as one whose data ends there.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
boolean FillInputBuffer(j_decompress_ptr info) {
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}
void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    auto left = static_cast<size_t>(count);
    while (left > info->src->bytes_in_buffer) {
        left -= info->src->bytes_in_buffer;
        FillInputBuffer(info);
    }
    info->src->next_input_byte += left;
    info->src->bytes_in_buffer -= left;
}
void TermSource(j_decompress_ptr) {}

// The library calls, each returning false when libjpeg reported an error.
bool CreateDecompress(j_decompress_ptr info, ErrorManager* errors) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(info);
    return true;
}
bool SaveMarkers(j_decompress_ptr info, ErrorManager* errors, int marker) {
    if (setjmp(errors->jump)) return false;
    jpeg_save_markers(info, marker, 0xFFFF);
    return true;
}
bool ReadHeader(j_decompress_ptr info, ErrorManager* errors) {
    if (setjmp(errors->jump)) return false;
    jpeg_read_header(info, TRUE);
    return true;
}
bool CalcOutputDimensions(j_decompress_ptr info, ErrorManager* errors) {
    if (setjmp(errors->jump)) return false;
    jpeg_calc_output_dimensions(info);
    return true;
}
bool StartDecompress(j_decompress_ptr info, ErrorManager* errors) {
    if (setjmp(errors->jump)) return false;
    jpeg_start_decompress(info);
    return true;
}
bool CropScanline(j_decompress_ptr info, ErrorManager* errors, JDIMENSION* offset, JDIMENSION* width) {
    if (setjmp(errors->jump)) return false;
    jpeg_crop_scanline(info, offset, width);
    return true;
}
bool SkipScanlines(j_decompress_ptr info, ErrorManager* errors, JDIMENSION rows) {
    if (setjmp(errors->jump)) return false;
    jpeg_skip_scanlines(info, rows);
    return true;
}
bool ReadScanlines(j_decompress_ptr info, ErrorManager* errors, JSAMPARRAY rows, JDIMENSION count, JDIMENSION* read) {
    if (setjmp(errors->jump)) return false;
    *read = jpeg_read_scanlines(info, rows, count);
    return true;
}
bool ReadRawData(j_decompress_ptr info, ErrorManager* errors, JSAMPIMAGE planes, JDIMENSION count, JDIMENSION* read) {
    if (setjmp(errors->jump)) return false;
    *read = jpeg_read_raw_data(info, planes, count);
    return true;
}

// One decompression of a JPEG held in memory, released on every path.
class Decompressor {
public:
    explicit Decompressor(const FileBytes& data) {
        jpeg_std_error(&errors_.base);
        errors_.base.error_exit = ErrorExit;
        errors_.base.emit_message = EmitMessage;
        errors_.base.output_message = OutputMessage;
        info_.err = &errors_.base;
        created_ = CreateDecompress(&info_, &errors_);
        if (!created_) return;
        // libjpeg's memory comes from JpegMemory.cpp, which keeps its large blocks.
        LimitJpegMemory(reinterpret_cast<j_common_ptr>(&info_), TJPEGImage::kMaxDecoderMemory);
        progress_.progress_monitor = ProgressMonitor;
        info_.progress = &progress_;
        source_.init_source = InitSource;
        source_.fill_input_buffer = FillInputBuffer;
        source_.skip_input_data = SkipInputData;
        source_.resync_to_restart = jpeg_resync_to_restart;
        source_.term_source = TermSource;
        source_.next_input_byte = data.data();
        source_.bytes_in_buffer = data.size();
        info_.src = &source_;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Keeps the APP1 (EXIF) and APP2 (ICC profile) segments for Info().marker_list
    // while the header is read.
    bool SaveMetadata() {
        return created_ && SaveMarkers(&info_, &errors_, JPEG_APP0 + 1) && SaveMarkers(&info_, &errors_, JPEG_APP0 + 2);
    }
    // Reads the header; false on error, with the library's message number.
    bool ReadHeader(int& errorCode) {
        if (created_ && ::ReadHeader(&info_, &errors_)) return true;
        errorCode = errors_.base.msg_code;
        return false;
    }
    jpeg_decompress_struct& Info() { return info_; }
    ErrorManager& Errors() { return errors_; }

private:
    jpeg_decompress_struct info_{};
    ErrorManager errors_{};
    jpeg_source_mgr source_{};
    jpeg_progress_mgr progress_{};
    bool created_ = false;
};

// The scale N/8 to decode at for the drawn size: the smallest of 1/8, 2/8 and 4/8
// (those libjpeg-turbo has SIMD code for) whose output is at least the drawn size,
// 8/8 otherwise; 3/8, plain C code, only where its output is exactly the drawn
// size, so that the resampler then only repacks the pixels. Decoding at 4/8 and
// reducing measures as fast as decoding at 3/8 and reducing, and looks better; and
// with the reduction on a second thread, 8/8 is faster than an exact 5/8 or 6/8.
int ScaleEighths(int width, int height, int drawnWidth, int drawnHeight) {
    const auto scaled = [](int size, int eighths) { return (int64_t{size} * eighths + 7) / 8; };
    for (int eighths : {1, 2, 3, 4}) {
        const int64_t scaledWidth = scaled(width, eighths), scaledHeight = scaled(height, eighths);
        if (scaledWidth < drawnWidth || scaledHeight < drawnHeight) continue;
        if (eighths != 3 || (scaledWidth == drawnWidth && scaledHeight == drawnHeight)) return eighths;
    }
    return 8;
}

// Adobe's CMYK JPEGs store the inks inverted; others store them plainly.
void CmykToBlueGreenRed(uint8_t* pixels, size_t count, bool inverted) {
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        uint32_t cyan = pixels[0], magenta = pixels[1], yellow = pixels[2], black = pixels[3];
        if (!inverted) {
            cyan = 255 - cyan;
            magenta = 255 - magenta;
            yellow = 255 - yellow;
            black = 255 - black;
        }
        pixels[0] = static_cast<uint8_t>((yellow * black + 127) / 255);
        pixels[1] = static_cast<uint8_t>((magenta * black + 127) / 255);
        pixels[2] = static_cast<uint8_t>((cyan * black + 127) / 255);
        pixels[3] = 0;
    }
}

// What a JPEG's header carries besides its size: the first EXIF segment's
// orientation and date taken, and the ICC profile's conversion.
struct Metadata {
    Orientation orientation = Orientation::Normal;
    std::optional<ExifDateTime> dateTaken;
    std::shared_ptr<const ProfileTransform> colourTransform;
};

bool IsCmyk(const jpeg_decompress_struct& info) {
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// The rows a decode pushes: blue, green, red (a fourth byte for CMYK pictures, whose
// inks stay inks when the colour transform takes them).
RowFormat DecodedFormat(bool cmyk, bool inksToTransform) {
    return cmyk ? RowFormat(4, false, inksToTransform) : RowFormat(3);
}

Metadata ReadMetadata(const jpeg_decompress_struct& info) {
    Metadata metadata;
    bool exifSeen = false;
    std::vector<std::string> app2;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && !exifSeen) {
            static const char kExif[] = "Exif\0";  // with the terminating zero: both zero bytes
            if (marker->data_length < sizeof kExif || std::memcmp(marker->data, kExif, sizeof kExif) != 0) continue;
            exifSeen = true;
            if (const auto orientation = ExifOrientation(marker->data, marker->data_length)) {
                metadata.orientation = *orientation;
            }
            metadata.dateTaken = ExifDateTaken(marker->data, marker->data_length);
        } else if (marker->marker == JPEG_APP0 + 2) {
            app2.emplace_back(reinterpret_cast<const char*>(marker->data), marker->data_length);
        }
    }
    const std::string profile = AssembleIccProfile(app2);
    if (!profile.empty()) {
        const bool cmyk = IsCmyk(info);
        const ProfileInput input = !cmyk                   ? ProfileInput::Rgb
                                   : info.saw_Adobe_marker ? ProfileInput::CmykInverted
                                                           : ProfileInput::Cmyk;
        metadata.colourTransform = ProfileTransform::FromProfile(profile, input, DecodedFormat(cmyk, true));
    }
    return metadata;
}

// A colour picture of three full-resolution components (4:4:4) can go out as
// libjpeg keeps its samples, when its rows are needed whole from the top: a plane
// per component, each as wide as the row.
bool HasWholePlanes(const jpeg_decompress_struct& info) {
    if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3) return false;
    for (int index = 0; index < info.num_components; ++index) {
        const jpeg_component_info& component = info.comp_info[index];
        if (component.h_samp_factor != 1 || component.v_samp_factor != 1) return false;
        // libjpeg writes whole blocks: a plane any wider would run into the next one.
        const auto planeWidth = component.width_in_blocks * static_cast<JDIMENSION>(component.DCT_scaled_size);
        if (planeWidth != info.output_width) return false;
    }
    return true;
}

// Pushes the rows down to `bottom` as planes, decoded straight into the sink's room
// where it has some. Stops silently at an error.
void DecodePlanes(jpeg_decompress_struct& info, ErrorManager& errors, RowSink& sink, int bottom) {
    // libjpeg gives a block's height of rows at a time, padded below the picture.
    const int rowsAtOnce = info.max_v_samp_factor * info.min_DCT_scaled_size;
    if (rowsAtOnce < 1 || rowsAtOnce > DCTSIZE) return;
    const size_t width = info.output_width;
    const size_t rowBytes = width * 3;
    std::vector<uint8_t> buffer;
    JSAMPROW planeRows[3][DCTSIZE];
    JSAMPARRAY planes[3] = {planeRows[0], planeRows[1], planeRows[2]};
    while (!sink.Done() && static_cast<int>(info.output_scanline) < bottom) {
        const int first = static_cast<int>(info.output_scanline);
        uint8_t* room = sink.RowSpace(rowsAtOnce);
        if (!room) {
            buffer.resize(rowBytes * static_cast<size_t>(rowsAtOnce));
            room = buffer.data();
        }
        for (int row = 0; row < rowsAtOnce; ++row) {
            for (size_t plane = 0; plane < 3; ++plane) planeRows[plane][row] = room + row * rowBytes + plane * width;
        }
        JDIMENSION read = 0;
        if (!ReadRawData(&info, &errors, planes, static_cast<JDIMENSION>(rowsAtOnce), &read) || read == 0) return;
        const int rows = std::min(static_cast<int>(read), bottom - first);
        for (int row = 0; row < rows; ++row) sink.PushRow(room + row * rowBytes);
    }
}

// Decodes the rows the sink asks for of the picture drawn at drawnWidth x
// drawnHeight. Stops silently at an error.
// With `inksToTransform` a CMYK picture's rows are pushed as inks, for the
// colour transform of its profile to convert.
void DecodeInto(const FileBytes& data, RowSink& sink, int drawnWidth, int drawnHeight, bool inksToTransform) {
    Decompressor decompressor(data);
    int errorCode = 0;
    if (!decompressor.ReadHeader(errorCode)) return;
    jpeg_decompress_struct& info = decompressor.Info();
    ErrorManager& errors = decompressor.Errors();
    const bool cmyk = IsCmyk(info);
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.scale_num = static_cast<unsigned>(
        ScaleEighths(static_cast<int>(info.image_width), static_cast<int>(info.image_height), drawnWidth, drawnHeight));
    info.scale_denom = 8;
    if (!CalcOutputDimensions(&info, &errors)) return;
    const int channels = cmyk ? 4 : 3;
    const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    const RowFormat format = DecodedFormat(cmyk, inksToTransform);
    // As planes, the colour conversion moves to the sink's thread.
    bool asPlanes = false;
    const TRect needed =
        HasWholePlanes(info) ? sink.Begin(width, height, format, asPlanes) : sink.Begin(width, height, format);
    if (needed.Width() <= 0 || needed.Height() <= 0) return;
    if (asPlanes) {
        info.raw_data_out = TRUE;
        info.out_color_space = JCS_YCbCr;
    }
    if (!StartDecompress(&info, &errors)) return;
    errors.watchInputEnd = !jpeg_has_multiple_scans(&info);
    if (asPlanes) return DecodePlanes(info, errors, sink, needed.Bottom);

    // Decode only the columns and rows the drawing needs.
    JDIMENSION firstColumn = static_cast<JDIMENSION>(needed.Left);
    JDIMENSION columns = static_cast<JDIMENSION>(needed.Width());
    if (firstColumn > 0 || columns < info.output_width) {
        if (!CropScanline(&info, &errors, &firstColumn, &columns)) return;
    }
    const size_t rowOffset = (static_cast<size_t>(needed.Left) - firstColumn) * channels;
    if (needed.Top > 0 && !SkipScanlines(&info, &errors, static_cast<JDIMENSION>(needed.Top))) return;

    constexpr int kRowsAtOnce = 8;
    const size_t rowBytes = static_cast<size_t>(info.output_width) * channels;
    std::vector<uint8_t> buffer(rowBytes * kRowsAtOnce);
    JSAMPROW rows[kRowsAtOnce];
    for (int i = 0; i < kRowsAtOnce; ++i) rows[i] = buffer.data() + rowBytes * i;
    // Rows as decoded are what the sink takes: straight into its room where it has some.
    const bool asDecoded = !cmyk && rowOffset == 0 && static_cast<int>(info.output_width) == needed.Width();
    while (!sink.Done() && static_cast<int>(info.output_scanline) < needed.Bottom) {
        const int first = static_cast<int>(info.output_scanline);
        if (JSAMPROW space = asDecoded ? sink.RowSpace(1) : nullptr) {
            JDIMENSION read = 0;
            if (!ReadScanlines(&info, &errors, &space, 1, &read) || read == 0) return;
            if (first >= needed.Top) sink.PushRow(space);
            continue;
        }
        const JDIMENSION wanted = static_cast<JDIMENSION>(std::min(kRowsAtOnce, needed.Bottom - first));
        JDIMENSION read = 0;
        if (!ReadScanlines(&info, &errors, rows, wanted, &read) || read == 0) return;
        for (int i = 0; i < static_cast<int>(read); ++i) {
            if (first + i < needed.Top) continue;
            if (cmyk && !inksToTransform) CmykToBlueGreenRed(rows[i], info.output_width, info.saw_Adobe_marker);
            sink.PushRow(rows[i] + rowOffset);
        }
    }
}

}  // namespace

TJPEGImage::TJPEGImage(const TJPEGImage& other)
    : TGraphic(other),
      data_(other.data_),
      width_(other.width_),
      height_(other.height_),
      orientation_(other.orientation_),
      dateTaken_(other.dateTaken_),
      colourTransform_(other.colourTransform_),
      applyOrientation_(other.applyOrientation_),
      other_(other.other_ ? other.other_->Clone() : nullptr) {}

TJPEGImage& TJPEGImage::operator=(const TJPEGImage& other) {
    if (this != &other) {
        TGraphic::operator=(other);
        data_ = other.data_;
        width_ = other.width_;
        height_ = other.height_;
        orientation_ = other.orientation_;
        dateTaken_ = other.dateTaken_;
        colourTransform_ = other.colourTransform_;
        applyOrientation_ = other.applyOrientation_;
        other_ = other.other_ ? other.other_->Clone() : nullptr;
    }
    return *this;
}

// A picture of another kind reports its size as it orients it: turned back when
// the orientation is not applied.
int TJPEGImage::Width() const {
    if (other_)
        return !applyOrientation_ && SwapsAxes(other_->PictureOrientation()) ? other_->Height() : other_->Width();
    return SwapsAxes(PictureOrientation()) ? height_ : width_;
}
int TJPEGImage::Height() const {
    if (other_)
        return !applyOrientation_ && SwapsAxes(other_->PictureOrientation()) ? other_->Width() : other_->Height();
    return SwapsAxes(PictureOrientation()) ? width_ : height_;
}

Orientation TJPEGImage::PictureOrientation() const {
    if (!applyOrientation_) return Orientation::Normal;
    return other_ ? other_->PictureOrientation() : orientation_;
}

std::optional<ExifDateTime> TJPEGImage::DateTaken() const { return other_ ? other_->DateTaken() : dateTaken_; }

const RowTransform* TJPEGImage::ColourTransform() const {
    return other_ ? other_->ColourTransform() : colourTransform_.get();
}

void TJPEGImage::SetApplyOrientation(bool apply) {
    if (apply == applyOrientation_) return;
    applyOrientation_ = apply;
    PictureChanged();
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const { return std::make_unique<TJPEGImage>(*this); }

void TJPEGImage::LoadFromFile(const std::string& path) {
    std::shared_ptr<const FileBytes> data = FileBytes::Read(path, kMaxFileBytes);
    if (!data) throw EJPEG(Format(LoadStr(IDS_JPEG_ERROR), {IntToStr(JERR_IMAGE_TOO_BIG)}));
    Load(std::move(data));
}

void TJPEGImage::LoadFromBytes(std::string bytes) { Load(FileBytes::Of(std::move(bytes))); }

void TJPEGImage::Load(std::shared_ptr<const FileBytes> data) {
    int width = 0;
    int height = 0;
    Metadata metadata;
    {
        Decompressor decompressor(*data);
        int errorCode = 0;
        // Saving markers fails only as creation does; the header read reports it.
        decompressor.SaveMetadata();
        if (!decompressor.ReadHeader(errorCode)) throw EJPEG(Format(LoadStr(IDS_JPEG_ERROR), {IntToStr(errorCode)}));
        width = static_cast<int>(decompressor.Info().image_width);
        height = static_cast<int>(decompressor.Info().image_height);
        metadata = ReadMetadata(decompressor.Info());
    }
    data_ = std::move(data);
    width_ = width;
    height_ = height;
    orientation_ = metadata.orientation;
    dateTaken_ = metadata.dateTaken;
    colourTransform_ = std::move(metadata.colourTransform);
    other_.reset();
    PictureChanged();
}

void TJPEGImage::Assign(const TGraphic& graphic) {
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&graphic)) {
        *this = *jpeg;
        return;
    }
    other_ = graphic.Clone();
    data_.reset();
    width_ = 0;
    height_ = 0;
    orientation_ = Orientation::Normal;
    dateTaken_.reset();
    colourTransform_.reset();
    PictureChanged();
}

void TJPEGImage::Clear() {
    data_.reset();
    width_ = 0;
    height_ = 0;
    orientation_ = Orientation::Normal;
    dateTaken_.reset();
    colourTransform_.reset();
    other_.reset();
    PictureChanged();
}

void TJPEGImage::Decode(RowSink& sink, int drawnWidth, int drawnHeight) const {
    if (other_) {
        other_->Decode(sink, drawnWidth, drawnHeight);
        return;
    }
    if (!data_) return;
    DecodeInto(*data_, sink, drawnWidth, drawnHeight, colourTransform_ != nullptr);
}
