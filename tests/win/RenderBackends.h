// The two ways the full-screen window draws: Direct3D, and GDI as where no hardware
// device can be made (its creation made to fail).
#pragma once

#include "render/Backend.h"
#include "render/Direct3D.h"

#include <gtest/gtest.h>

namespace render_backends {

struct Case {
    const char* name;
    render::BackendKind kind;
};
inline constexpr Case kBoth[] = {{"Direct3D", render::BackendKind::Direct3D}, {"GDI", render::BackendKind::Gdi}};

// While it lasts, every Direct3D device creation fails when GDI is asked for.
class Forced {
public:
    explicit Forced(render::BackendKind kind) {
        render::Direct3DHooks().failedCreations = kind == render::BackendKind::Gdi ? 1000 : 0;
    }
    ~Forced() { render::Direct3DHooks().failedCreations = 0; }
    Forced(const Forced&) = delete;
    Forced& operator=(const Forced&) = delete;
};

// Runs `check` once with each way forced, each traced by its name.
template <typename Check>
void OnBoth(Check check) {
    for (const Case& backend : kBoth) {
        SCOPED_TRACE(backend.name);
        const Forced forced(backend.kind);
        check(backend.kind);
    }
}

}  // namespace render_backends
