#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGB picture, rows top to bottom.
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 3

    RgbImage(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 3) {}
    void set(int x, int y, std::uint32_t rgb)
    {
        auto* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
        p[0] = std::uint8_t(rgb >> 16);
        p[1] = std::uint8_t(rgb >> 8);
        p[2] = std::uint8_t(rgb);
    }
};

// The picture as PNG file bytes (zlib-compressed, one filter per row).
[[nodiscard]] std::string encodePng(const RgbImage& image);
