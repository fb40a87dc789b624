// A control's hint is one text: the tooltip, "|", then the status text.
#pragma once

#include <string>

// The part before the first "|" (the whole text when it has none).
std::string GetShortHint(const std::string& hint);
// The part after the first "|" (the whole text when it has none).
std::string GetLongHint(const std::string& hint);
