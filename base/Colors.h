// Colours and their text form: a table name, or a number in the integer text form.
#pragma once

#include <cstdint>
#include <string>

// 0x00BBGGRR for a plain colour, 0x80000000 plus an index for a system colour,
// 0x1FFFFFFF for no colour.
using TColor = int32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clRed = 0x000000FF;
constexpr TColor clAqua = 0x00FFFF00;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBtnFace = static_cast<TColor>(0x8000000F);
constexpr TColor clNone = 0x1FFFFFFF;

// Raises EConvertError "'%s' は整数ではありません" for a text that is neither.
TColor StringToColor(const std::string& text);
std::string ColorToString(TColor color);
