// The line rule of the program's text files, on raw bytes: a line ends at CR, LF
// or CR LF, and a final line end makes no empty last line. In the ANSI code pages
// CR and LF are never part of a double-byte character, so the bytes can be split
// before they are converted.
#pragma once

#include <string_view>

template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    const char* start = text.data();
    const char* const end = start + text.size();
    while (start < end) {
        const char* stop = start;
        while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
        visit(std::string_view(start, static_cast<size_t>(stop - start)));
        if (stop < end && *stop == '\r') ++stop;
        if (stop < end && *stop == '\n') ++stop;
        start = stop;
    }
}
