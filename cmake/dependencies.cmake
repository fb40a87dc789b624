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

# libheif with its HEVC (libde265) and AV1 (dav1d) decoders, built by the set-up from
# the same sources for both trees. For Windows only its headers: Tolvex.scr loads
# libheif.dll (the decoders linked in) at run time from its own folder, and every
# program that reads HEIF gets a copy beside it (tolvex_heif_dll). Natively the static
# libraries under the deps folder, with Debian's x265 and aom encoders for the tests'
# pictures.
if(WIN32)
  find_path(HEIF_INCLUDE_DIR libheif/heif.h REQUIRED)
  add_library(Heif::Heif INTERFACE IMPORTED)
  set_target_properties(Heif::Heif PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${HEIF_INCLUDE_DIR}")
  set(TOLVEX_HEIF_DLL "${TOLVEX_DEPS_PREFIX}/bin/libheif.dll")
  if(NOT EXISTS "${TOLVEX_HEIF_DLL}")
    message(FATAL_ERROR "${TOLVEX_HEIF_DLL} is missing: run scripts/setup.sh")
  endif()
else()
  if(NOT TOLVEX_DEPS_DIR)
    set(TOLVEX_DEPS_DIR "${PROJECT_SOURCE_DIR}/build/deps")
  endif()
  get_filename_component(TOLVEX_DEPS_DIR "${TOLVEX_DEPS_DIR}" ABSOLUTE)
  set(TOLVEX_DEPS_DIR "${TOLVEX_DEPS_DIR}" CACHE PATH "The libraries built by scripts/setup.sh")
  set(native_deps "${TOLVEX_DEPS_DIR}/native")
  find_path(HEIF_INCLUDE_DIR libheif/heif.h PATHS "${native_deps}/include" NO_DEFAULT_PATH REQUIRED)
  foreach(name heif de265 dav1d)
    find_library(HEIF_${name}_LIBRARY NAMES lib${name}.a PATHS "${native_deps}/lib" NO_DEFAULT_PATH REQUIRED)
  endforeach()
  find_library(X265_LIBRARY NAMES x265 REQUIRED)
  find_library(AOM_LIBRARY NAMES aom REQUIRED)
  find_package(Threads REQUIRED)
  add_library(Heif::Heif STATIC IMPORTED)
  set_target_properties(Heif::Heif PROPERTIES IMPORTED_LOCATION "${HEIF_heif_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${HEIF_INCLUDE_DIR}" INTERFACE_COMPILE_DEFINITIONS LIBHEIF_STATIC_BUILD
    INTERFACE_LINK_LIBRARIES "${HEIF_de265_LIBRARY};${HEIF_dav1d_LIBRARY};${X265_LIBRARY};${AOM_LIBRARY};ZLIB::ZLIB;Threads::Threads;${CMAKE_DL_LIBS};m")
  # heif-dec of the same build, for the benchmarks.
  set(TOLVEX_HEIF_DEC "${native_deps}/bin/heif-dec")
endif()

# Puts a copy of libheif.dll into the folder of a Windows program that reads HEIF
# pictures, and again whenever the set-up builds it anew.
function(tolvex_heif_dll target folder)
  if(NOT WIN32)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${folder}" id)
  if(NOT TARGET heif_dll_${id})
    add_custom_command(OUTPUT "${folder}/libheif.dll"
      COMMAND ${CMAKE_COMMAND} -E copy "${TOLVEX_HEIF_DLL}" "${folder}/libheif.dll"
      DEPENDS "${TOLVEX_HEIF_DLL}" VERBATIM)
    add_custom_target(heif_dll_${id} DEPENDS "${folder}/libheif.dll")
  endif()
  add_dependencies(${target} heif_dll_${id})
endfunction()
