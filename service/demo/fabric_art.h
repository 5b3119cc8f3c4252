#pragma once

#include "demo/png_writer.h"

#include <cstdint>
#include <vector>

enum class FabricPattern { stripes, checks, blockPrint, paisleyDots, plainWeave };

// Raised with every change to the drawing or its PNG encoding that changes the bytes: a
// demo photo's version is a digest of what it is drawn from and of this number, so it is
// known before the picture is drawn. Photos of an existing data root that were never
// requested under the old number are not drawn again under the new one.
inline constexpr int kFabricArtRevision = 1;
inline constexpr int kFabricWidth = 360;
inline constexpr int kFabricHeight = 450;

// A picture of cloth in the given colours (at least one), the same for the same seed.
[[nodiscard]] RgbImage renderFabric(FabricPattern pattern, const std::vector<std::uint32_t>& colours,
                                    std::uint64_t seed, int width = kFabricWidth,
                                    int height = kFabricHeight);
