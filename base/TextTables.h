// What each platform gives the texts: the user's language and the tables. On
// Windows these are the program's string resources; natively the same tables
// compiled in.
#pragma once

#include "base/Texts.h"

#include <string>
#include <vector>

namespace texttables {

// The user's UI language id (GetUserDefaultUILanguage; natively Japanese's, 0x0411).
unsigned UserLanguageId();
// False when the table of the language has no text of the number.
bool Find(unsigned id, TUiLanguage language, std::string& text);
std::vector<unsigned> Ids(TUiLanguage language);

}  // namespace texttables
