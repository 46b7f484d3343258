// A program's icon: a frame of it in the monitor's 4:3 shape, its middle square, made smaller (or
// as large) with every page pixel weighed by how much of an icon pixel it covers, in a square with
// rounded corners.
#pragma once

#include <cstdint>
#include <vector>

namespace tunnel::icon {

// The part of the page that the icon shows: the middle square of the 4:3 picture, whose pixels are
// 1.2 times as tall as wide, so 240 page columns by all 200 rows.
inline constexpr double kSquareColumns = 240;

// The icon of `size` x `size` RGBA pixels from the page and its 6-bit palette.
std::vector<std::uint8_t> DrawIcon(const std::uint8_t* page, const std::uint8_t* palette, int size);

// How much of the pixel (x, y) of an icon of `size` lies within its rounded square: 0 to 1.
double Coverage(int x, int y, int size);

}  // namespace tunnel::icon
