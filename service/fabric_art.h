#pragma once

#include "png_writer.h"

#include <cstdint>
#include <vector>

enum class FabricPattern { stripes, checks, blockPrint, paisleyDots, plainWeave };

// A picture of cloth in the given colours (at least one), the same for the same seed.
[[nodiscard]] RgbImage renderFabric(FabricPattern pattern, const std::vector<std::uint32_t>& colours,
                                    std::uint64_t seed, int width = 360, int height = 450);
