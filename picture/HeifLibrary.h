// libheif's functions as the HEIF reader calls them. Natively they are the library
// linked into the program; on Windows libheif.dll (libheif with its decoders, which
// its licence lets a user replace by a compatible build) is loaded from the
// program's own folder the first time a HEIF picture is read, and stays loaded.
#pragma once

#include <libheif/heif.h>
#include <libheif/heif_items.h>
#include <libheif/heif_properties.h>
#include <libheif/heif_security.h>
#include <libheif/heif_tiling.h>

#include <string>

// The functions used, each with the type of its declaration in libheif's headers.
#define TOLVEX_HEIF_FUNCTIONS(X)                        \
    X(heif_get_version_number_major)                    \
    X(heif_get_version_number_minor)                    \
    X(heif_init)                                        \
    X(heif_context_alloc)                               \
    X(heif_context_free)                                \
    X(heif_image_handle_decode_image_tile)              \
    X(heif_context_read_from_memory_without_copy)       \
    X(heif_context_get_primary_image_handle)            \
    X(heif_context_get_image_handle)                    \
    X(heif_image_handle_release)                        \
    X(heif_image_handle_get_width)                      \
    X(heif_image_handle_get_height)                     \
    X(heif_image_handle_get_ispe_width)                 \
    X(heif_image_handle_get_ispe_height)                \
    X(heif_image_handle_has_alpha_channel)              \
    X(heif_image_handle_is_premultiplied_alpha)         \
    X(heif_image_handle_get_luma_bits_per_pixel)        \
    X(heif_image_handle_get_nclx_color_profile)         \
    X(heif_image_handle_get_raw_color_profile)          \
    X(heif_image_handle_get_raw_color_profile_size)     \
    X(heif_image_handle_get_list_of_metadata_block_IDs) \
    X(heif_image_handle_get_metadata_size)              \
    X(heif_image_handle_get_metadata)                   \
    X(heif_nclx_color_profile_free)                     \
    X(heif_decoding_options_alloc)                      \
    X(heif_decoding_options_free)                       \
    X(heif_decode_image)                                \
    X(heif_image_release)                               \
    X(heif_image_get_width)                             \
    X(heif_image_get_height)                            \
    X(heif_image_get_plane_readonly)                    \
    X(heif_image_get_bits_per_pixel_range)              \
    X(heif_image_get_colorspace)                        \
    X(heif_image_get_chroma_format)                     \
    X(heif_image_get_nclx_color_profile)                \
    X(heif_image_handle_get_item_id)                    \
    X(heif_image_handle_get_image_tiling)               \
    X(heif_image_handle_get_grid_image_tile_id)         \
    X(heif_item_get_item_data)                          \
    X(heif_release_item_data)                           \
    X(heif_item_get_item_type)                          \
    X(heif_item_get_transformation_properties)          \
    X(heif_item_get_property_type)                      \
    X(heif_item_get_property_transform_rotation_ccw)    \
    X(heif_item_get_property_transform_mirror)          \
    X(heif_context_get_security_limits)                 \
    X(heif_image_handle_get_preferred_decoding_colorspace)

struct HeifApi {
#define TOLVEX_HEIF_POINTER(name) decltype(&::name) name;
    TOLVEX_HEIF_FUNCTIONS(TOLVEX_HEIF_POINTER)
#undef TOLVEX_HEIF_POINTER
};

// The oldest libheif whose API the reader uses.
constexpr int kHeifMajorVersion = 1;
constexpr int kHeifLowestMinorVersion = 23;

// The library's functions, initialised. Raises EInvalidGraphic when it cannot be had:
// IDS_HEIF_LIBRARY_MISSING when libheif.dll is not in the program's folder (or does
// not load), IDS_HEIF_LIBRARY_INCOMPATIBLE when it is not a libheif of a version the
// reader works with.
const HeifApi& HeifLibrary();

// Whether a loaded library of this version, with every function found, can be used.
bool HeifLibraryUsable(const HeifApi& api);
