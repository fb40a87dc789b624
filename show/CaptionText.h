// The caption's Windows side: the user's long date format and text drawn with GDI
// in the system's UI font. Both may be called on any thread; a drawer is used by
// one thread at a time (the reading thread) and keeps its font between pictures.
#pragma once

#include "show/Caption.h"

// GetDateFormatEx with the user's locale and DATE_LONGDATE; empty where Windows
// cannot write the date.
std::string UserLongDate(const ExifDateTime& date);
// A drawer of antialiased text (grey levels, no colour fringes) in the font of
// message boxes, at the height asked, each line aligned right.
TextDrawer SystemFontTextDrawer();
