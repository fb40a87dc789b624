/*
 * Accepts a function table only when no pointer is null, tested before the version calls go
 * through it.
 */
#include "picture/HeifLibrary.h"

bool HeifLibraryUsable(const HeifApi& api) {
#define TOLVEX_HEIF_FOUND(name) \
    if (!api.name) return false;
    TOLVEX_HEIF_FUNCTIONS(TOLVEX_HEIF_FOUND)
#undef TOLVEX_HEIF_FOUND
    return api.heif_get_version_number_major() == kHeifMajorVersion &&
           api.heif_get_version_number_minor() >= kHeifLowestMinorVersion;
}
