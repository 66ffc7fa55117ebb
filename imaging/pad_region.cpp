/*
 * Flood fills the clicked colour from the start pixel with an explicit stack, so a large region
 * uses heap rather than call depth. A box clipped to the image bounds the seen map, and a
 * neighbour must pass the distance test before its flag or colour is read. The result comes in
 * fill order, not sorted.
 */
#include "imaging/pad_region.h"

#include <cmath>

std::vector<std::int32_t> pad_region(const RgbImage& image, int x, int y, double radius) {
    std::vector<std::int32_t> region;
    const int w = image.width, h = image.height;
    if (x < 0 || y < 0 || x >= w || y >= h || !(radius >= 0)) return region;
    // Only the square around the click can hold the region.
    const double reach = std::min(radius, static_cast<double>(w + h));
    // The cap at w + h keeps this cast in range even for an infinite radius, and no two pixels lie
    // farther apart.
    const int r = static_cast<int>(std::floor(reach));
    const int x0 = std::max(0, x - r), x1 = std::min(w - 1, x + r);
    const int y0 = std::max(0, y - r), y1 = std::min(h - 1, y + r);
    const int box_w = x1 - x0 + 1;
    std::vector<unsigned char> seen(static_cast<std::size_t>(box_w) * (y1 - y0 + 1), 0);
    const unsigned char* px = image.pixels.data();
    const auto same = [&](int cx, int cy) {
        const unsigned char* a = px + 3 * (static_cast<std::size_t>(cy) * w + cx);
        const unsigned char* b = px + 3 * (static_cast<std::size_t>(y) * w + x);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    const auto inside = [&](int cx, int cy) {
        const double dx = cx - x, dy = cy - y;
        return cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1 && dx * dx + dy * dy <= reach * reach;
    };
    std::vector<std::pair<int, int>> stack{{x, y}};
    seen[static_cast<std::size_t>(y - y0) * box_w + (x - x0)] = 1;
    while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        stack.pop_back();
        region.push_back(cy * w + cx);
        const int next[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
        for (const auto& n : next) {
            if (!inside(n[0], n[1])) continue;
            unsigned char& s = seen[static_cast<std::size_t>(n[1] - y0) * box_w + (n[0] - x0)];
            if (s || !same(n[0], n[1])) continue;
            // Marked when pushed, not when popped, so a pixel reached from two neighbours enters
            // the region once.
            s = 1;
            stack.push_back({n[0], n[1]});
        }
    }
    return region;
}
