# libjpeg-turbo: Debian's package natively, our own static build for Windows.
find_package(JPEG REQUIRED)

find_package(GTest REQUIRED)
include(GoogleTest)

# Little CMS 2: Debian's package natively, our own static build for Windows.
find_path(LCMS2_INCLUDE_DIR lcms2.h REQUIRED)
find_library(LCMS2_LIBRARY NAMES lcms2 REQUIRED)
add_library(LCMS2::LCMS2 UNKNOWN IMPORTED)
set_target_properties(LCMS2::LCMS2 PROPERTIES IMPORTED_LOCATION "${LCMS2_LIBRARY}"
                                              INTERFACE_INCLUDE_DIRECTORIES "${LCMS2_INCLUDE_DIR}")
