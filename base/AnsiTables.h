// Table-driven conversion between UTF-8 and the system's ANSI code page, for whole
// file texts: the platform's own conversions run through UTF-16 twice and cost
// several times the reading or writing of the file. The tables are filled from the
// platform's conversions, so the result is the platform's byte for byte; a text the
// tables cannot answer for exactly (bytes that are no character, characters outside
// the basic plane or without a form in the code page, a code page of more than two
// bytes a character) returns false
// and the caller converts it the platform's way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace codepage {

bool tableToAnsi(std::string_view utf8, std::string& ansi);
// Appends every line of [first, last) followed by CR LF; on false, ansi is as it was.
bool tableAppendLines(const std::string* first, const std::string* last, std::string& ansi);
bool tableFromAnsi(std::string_view ansi, std::string& utf8);
// Splits the bytes into lines (vcl/LineSplit.h) and appends each line converted;
// a line the tables cannot answer for is converted by `platform`.
void tableAppendLinesFromAnsi(std::string_view ansi, std::vector<std::string>& lines,
                              std::string (*platform)(std::string_view));

}  // namespace codepage
