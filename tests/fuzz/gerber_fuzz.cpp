// Fuzz target: the Gerber layer reader on any bytes, and the pad lookup on
// what it accepts. Besides the sanitizers' findings it traps on a broken
// promise: a refusal without its reason, an accepted layer without an extent
// or with a number that is not finite, a flash outside the extent, or a flash
// whose aperture does not hold its own centre.
#include "gerber/gerber_layer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void check(bool kept) {
    if (!kept) __builtin_trap();
}

bool is_finite(double v) {
    return std::isfinite(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GerberLayer layer;
    std::string error;
    if (!read_gerber(reinterpret_cast<const char*>(data), size, layer, error)) {
        check(!error.empty());
        return 0;
    }
    check(error.empty());
    check(layer.has_extent);
    check(is_finite(layer.min_x_mm) && is_finite(layer.max_x_mm) && is_finite(layer.min_y_mm) &&
          is_finite(layer.max_y_mm));
    check(layer.min_x_mm <= layer.max_x_mm && layer.min_y_mm <= layer.max_y_mm);
    check(layer.flashes.size() <= gerber_flash_limit);
    for (const GerberFlash& f : layer.flashes) {
        check(is_finite(f.x_mm) && is_finite(f.y_mm));
        check(f.x_mm >= layer.min_x_mm && f.x_mm <= layer.max_x_mm);
        check(f.y_mm >= layer.min_y_mm && f.y_mm <= layer.max_y_mm);
        const auto a = layer.apertures.find(f.aperture);
        // A flash of a known, non-empty standard shape holds its own centre.
        if (a != layer.apertures.end() && a->second.shape != ApertureShape::Macro && a->second.width_mm > 0 &&
            a->second.height_mm > 0)
            check(flash_contains(layer, f, f.x_mm, f.y_mm));
    }
    if (!layer.flashes.empty()) {
        const GerberFlash& f = layer.flashes.front();
        const int found = flash_at(layer, f.x_mm, f.y_mm);
        check(found >= -1 && found < static_cast<int>(layer.flashes.size()));
    }
    return 0;
}
