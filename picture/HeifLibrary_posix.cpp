/*
 * Builds the function table once from the linked symbols and hands it to callers.
 */
#include "picture/HeifLibrary.h"

#include "base/SysUtils.h"
#include "base/Texts.h"

// Natively libheif is linked into the program.
const HeifApi& HeifLibrary() {
    static const HeifApi api = [] {
        const HeifApi linked{
#define TOLVEX_HEIF_LINKED(name) &::name,
            TOLVEX_HEIF_FUNCTIONS(TOLVEX_HEIF_LINKED)
#undef TOLVEX_HEIF_LINKED
        };
        // An unusable version is left uninitialised; the check below then throws on every call.
        if (HeifLibraryUsable(linked)) linked.heif_init(nullptr);
        return linked;
    }();
    if (!HeifLibraryUsable(api)) throw EInvalidGraphic(LoadStr(IDS_HEIF_LIBRARY_INCOMPATIBLE));
    return api;
}
