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
