/*
 * Ties file extensions to the classes that read them. A path is upper-cased to its extension and
 * looked up in one table, whose row supplies the function that makes an empty picture; the file
 * patterns are spelled from the same rows, so a new row reaches both.
 */
#include "picture/PictureKinds.h"

#include "base/SysUtils.h"
#include "picture/Bitmap.h"
#include "picture/Gif.h"
#include "picture/Heif.h"
#include "picture/Jpeg.h"
#include "picture/Png.h"
#include "picture/WebP.h"

#include <cctype>

namespace {

template <typename Graphic>
std::unique_ptr<TGraphic> Create() {
    // One plain function per class, so that its address fits the `create` pointer of a row.
    return std::make_unique<Graphic>();
}

}  // namespace

const std::vector<PictureKind>& PictureKinds() {
    // Built at the first call and unchanged afterwards, so pointers to its rows stay valid.
    static const std::vector<PictureKind> kinds = {
        {".BMP", Create<TBitmap>},     {".JPG", Create<TJPEGImage>},  {".JPEG", Create<TJPEGImage>},
        {".PNG", Create<TPngImage>},   {".GIF", Create<TGIFImage>},   {".WEBP", Create<TWebPImage>},
        {".HEIC", Create<THeifImage>}, {".HEIF", Create<THeifImage>}, {".HIF", Create<THeifImage>},
        {".AVIF", Create<THeifImage>},
    };
    return kinds;
}

const PictureKind* PictureKindOf(const std::string& path) {
    const std::string extension = AnsiUpperCase(ExtractFileExt(path));
    for (const PictureKind& kind : PictureKinds())
        if (extension == kind.extension) return &kind;
    return nullptr;
}

std::string PicturePatterns() {
    std::string patterns;
    for (const PictureKind& kind : PictureKinds()) {
        if (!patterns.empty()) patterns += ';';
        patterns += '*';
        // ".JPG" becomes "*.jpg". The cast to unsigned char is needed because tolower is undefined
        // for negative values other than EOF.
        for (const char* c = kind.extension; *c; ++c)
            patterns += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return patterns;
}
