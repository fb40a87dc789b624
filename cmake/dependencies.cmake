# libjpeg-turbo: Debian's package natively, our own static build for Windows.
find_package(JPEG REQUIRED)

# zlib, libpng, giflib and libwebp (with its demuxer, and its muxer for the tests'
# animations): Debian's packages natively, our own static builds for Windows.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
find_path(WEBP_INCLUDE_DIR webp/decode.h REQUIRED)
foreach(name webp webpdemux webpmux)
  find_library(WEBP_${name}_LIBRARY ${name} REQUIRED)
  add_library(WebP::${name} UNKNOWN IMPORTED)
  set_target_properties(WebP::${name} PROPERTIES IMPORTED_LOCATION ${WEBP_${name}_LIBRARY}
                                                 INTERFACE_INCLUDE_DIRECTORIES ${WEBP_INCLUDE_DIR})
endforeach()
set_property(TARGET WebP::webpdemux WebP::webpmux PROPERTY INTERFACE_LINK_LIBRARIES WebP::webp)

# Little CMS 2: Debian's package natively, our own static build for Windows.
find_path(LCMS2_INCLUDE_DIR lcms2.h REQUIRED)
find_library(LCMS2_LIBRARY NAMES lcms2 REQUIRED)
add_library(LCMS2::LCMS2 UNKNOWN IMPORTED)
set_target_properties(LCMS2::LCMS2 PROPERTIES IMPORTED_LOCATION "${LCMS2_LIBRARY}"
                                              INTERFACE_INCLUDE_DIRECTORIES "${LCMS2_INCLUDE_DIR}")

# libheif with its HEVC (libde265) and AV1 (dav1d) decoders: Debian's package
# natively (its decoders are plug-ins of the shared library), our own static builds
# for Windows, where the decoders are linked after it.
find_path(HEIF_INCLUDE_DIR libheif/heif.h REQUIRED)
find_library(HEIF_LIBRARY NAMES heif REQUIRED)
add_library(Heif::Heif UNKNOWN IMPORTED)
set_target_properties(Heif::Heif PROPERTIES IMPORTED_LOCATION "${HEIF_LIBRARY}"
                                            INTERFACE_INCLUDE_DIRECTORIES "${HEIF_INCLUDE_DIR}")
if(WIN32)
  find_library(DE265_LIBRARY NAMES de265 REQUIRED)
  find_library(DAV1D_LIBRARY NAMES dav1d REQUIRED)
  set_target_properties(Heif::Heif PROPERTIES INTERFACE_COMPILE_DEFINITIONS LIBHEIF_STATIC_BUILD
                                              INTERFACE_LINK_LIBRARIES "${DE265_LIBRARY};${DAV1D_LIBRARY}")
endif()
