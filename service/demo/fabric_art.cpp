/*
 * Computes cloth pictures one pixel at a time. Each pattern function derives a colour from the
 * palette, the mixed seed and the coordinates alone, so no state passes between pixels and the
 * same input gives the same picture. The renderer picks the function, lays the weave over its
 * result and stores the pixel. The two motif patterns share one half-drop grid.
 */
#include "demo/fabric_art.h"

#include <algorithm>
#include <cmath>

namespace {

// Spreads nearby seeds far apart, since the patterns take their sizes from remainders of the
// result. It is one step of SeedRandom::next with x as the state.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Clamps each channel by itself, so 250 + 30 stops at 255 instead of carrying into the next
// channel.
std::uint32_t shade(std::uint32_t rgb, int delta)
{
    const auto channel = [&](int shift) {
        return std::uint32_t(std::clamp(int((rgb >> shift) & 0xff) + delta, 0, 255)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// Averages by halving first; the mask drops the bit each channel would shift into its neighbour.
// Halves round down, so 255 with 255 gives 254.
std::uint32_t blend(std::uint32_t a, std::uint32_t b)
{
    return (((a >> 1) & 0x7f7f7f) + ((b >> 1) & 0x7f7f7f));
}

// A fine two-by-two weave, so even plain cloth reads as cloth.
int weave(int x, int y) { return ((x >> 1) + (y >> 1)) % 2 == 0 ? 7 : -7; }

// Needs at least one colour, as at() takes a remainder by the count; indexes past the end wrap
// around.
struct Palette
{
    std::vector<std::uint32_t> colours;
    [[nodiscard]] std::uint32_t at(std::size_t i) const { return colours[i % colours.size()]; }
    [[nodiscard]] std::uint32_t accent() const
    {
        // A lone colour supplies its own contrast. The comparison is on the whole number, so red
        // weighs most: 0x8a2b3a is above the limit and darkens to 0x440000.
        return colours.size() > 1 ? colours[1] : shade(colours[0], colours[0] > 0x808080 ? -70 : 80);
    }
};

std::uint32_t stripes(const Palette& p, std::uint64_t seed, int x, int y)
{
    const int band = 10 + int(seed % 24);
    const bool diagonal = (seed >> 8) % 3 == 0;
    const int position = diagonal ? x + y : x;
    const int index = position / band;
    const bool pin = position % band < 2;
    // The first two pixels of a band are a darkened pin line in the next band's colour.
    return pin ? shade(p.at(std::size_t(index) + 1), -40) : p.at(std::size_t(index));
}

std::uint32_t checks(const Palette& p, std::uint64_t seed, int x, int y)
{
    const int size = 18 + int(seed % 30);
    const auto across = p.at(std::size_t(x / size));
    // The offset of one makes squares on the diagonal mix two neighbouring colours instead of one
    // with itself.
    const auto down = p.at(std::size_t(y / size) + 1);
    const bool line = x % size < 3 || y % size < 3;
    return line ? shade(blend(across, down), -35) : blend(across, down);
}

// A motif repeat in half-drop, as hand block printers lay their blocks:
// the offset of (x, y) from the centre of its cell.
struct Repeat
{
    int cell;
    int shifted;
    double cx;
    double cy;

    Repeat(int size, int x, int y) : cell(size), shifted(x + ((y / size) % 2 ? size / 2 : 0))
    {
        // With size 44, the point (10, 50) lies in odd row 1, so shifted is 32, cx is 10 and cy is
        // -16.
        cx = (shifted % cell) - cell / 2.0;
        cy = (y % cell) - cell / 2.0;
    }
};

std::uint32_t blockPrint(const Palette& p, std::uint64_t seed, int x, int y)
{
    const Repeat at(44 + int(seed % 20), x, y);
    const int cell = at.cell;
    const double cx = at.cx, cy = at.cy;
    const double r = std::hypot(cx, cy);
    const double angle = std::atan2(cy, cx);
    // Six petals: the edge swings between 0.16 and 0.36 of the cell, or 8 to 18 pixels for a cell
    // of 50.
    const double petal = cell * (0.26 + 0.1 * std::cos(6 * angle));
    // The tests run from the top layer down: the centre lies inside the petals, and petal tips may
    // cover the diamond outline.
    if (r < cell * 0.08) return shade(p.at(2), -20);
    if (r < petal) return p.accent();
    if (std::abs(std::abs(cx) + std::abs(cy) - cell * 0.46) < 1.5) return shade(p.accent(), -30);
    return p.at(0);
}

std::uint32_t paisleyDots(const Palette& p, std::uint64_t seed, int x, int y)
{
    const Repeat at(56 + int(seed % 16), x, y);
    const int cell = at.cell, shifted = at.shifted;
    const double cx = at.cx, cy = at.cy;
    // A teardrop: a round body whose tail curls up and to the right.
    const double body = std::hypot(cx + 4, cy + 4);
    const double tail = std::hypot(cx - 8 + cy * 0.3, cy - 10);
    if (body < cell * 0.12) return p.at(2);
    if (body < cell * 0.22 || (tail < cell * 0.1 && cy > 0)) return p.accent();
    if (std::abs(body - cell * 0.3) < 1.2) return shade(p.accent(), 30);
    // Two-pixel dots every 14 pixels; using shifted moves them sideways with the motif rows.
    const int dx = shifted % 14, dy = y % 14;
    if (dx > 5 && dx < 8 && dy > 5 && dy < 8) return shade(p.at(0), 45);
    return p.at(0);
}

std::uint32_t plainWeave(const Palette& p, std::uint64_t, int, int y, int height)
{
    // Plain cloth with a woven border near the hem, as sarees and dupattas have.
    const int border = height - height / 6;
    if (y > border && y < border + 6) return shade(p.accent(), -25);
    if (y >= border + 6) return ((y / 6) % 2) ? p.accent() : shade(p.accent(), 35);
    return p.at(0);
}

} // namespace

RgbImage renderFabric(FabricPattern pattern, const std::vector<std::uint32_t>& colours, std::uint64_t seed,
                      int width, int height)
{
    const Palette palette{colours.empty() ? std::vector<std::uint32_t>{0x8a2b3a} : colours};
    const auto s = mix(seed);
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t colour = 0;
            switch (pattern) {
            case FabricPattern::stripes: colour = stripes(palette, s, x, y); break;
            case FabricPattern::checks: colour = checks(palette, s, x, y); break;
            case FabricPattern::blockPrint: colour = blockPrint(palette, s, x, y); break;
            case FabricPattern::paisleyDots: colour = paisleyDots(palette, s, x, y); break;
            case FabricPattern::plainWeave: colour = plainWeave(palette, s, x, y, height); break;
            }
            // The weave goes on last, so it shows on each pattern's colours alike.
            image.set(x, y, shade(colour, weave(x, y)));
        }
    }
    return image;
}
