// Blending two pictures of the same size pixel by pixel, as a cross-fade shows them.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest weight: the second picture alone.
inline constexpr int kFullWeight = 256;

// to[i] := from[i] * (256 - weight) / 256 + to[i] * weight / 256, for each byte of
// the 0x00RRGGBB pixels (weight 0 .. 256): at 0 exactly `from`, at 256 exactly `to`.
void BlendPixels(const uint32_t* from, uint32_t* to, size_t count, int weight);
