// A JPEG's colour samples as its decoder keeps them (luma and two colour
// differences, each a plane of its own) turned into the pixels of a row: blue,
// green, red and a zero byte, four bytes a pixel.
#pragma once

#include <cstdint>

// `count` pixels from a row's three planes into `pixels` (4 bytes each). The
// colours are exactly those of libjpeg's own conversion, so that a picture looks
// the same whichever thread converts it.
void PlanesToPixels(const uint8_t* luma, const uint8_t* blueDifference, const uint8_t* redDifference, uint8_t* pixels,
                    int count);
