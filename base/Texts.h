// The texts the user sees, one table per language (res/Texts.rc, numbered in
// res/TextIds.h), looked up by number. Japanese on a Japanese Windows, English on
// every other.
#pragma once

#include "res/TextIds.h"

#include <string>
#include <vector>

// A language of the texts by the Windows language id (LANGID) of its table in
// res/Texts.rc. Another language is its table there and its line here and in
// kUiLanguages.
enum class TUiLanguage : unsigned {
    Japanese = 0x0411,  // LANG_JAPANESE, SUBLANG_DEFAULT
    English = 0x0409,   // LANG_ENGLISH, SUBLANG_ENGLISH_US
};
inline constexpr TUiLanguage kUiLanguages[] = {TUiLanguage::Japanese, TUiLanguage::English};

// The language of the user interface for a Windows language id (a LANGID): the one
// of the same primary language (Japanese for Japanese), English for any other.
TUiLanguage UiLanguageOf(unsigned languageId);

// The language the texts are in: at first the user's (GetUserDefaultUILanguage;
// natively Japanese), until SetUiLanguage chooses another (tests).
TUiLanguage UiLanguage();
void SetUiLanguage(TUiLanguage language);

// The text of the number in the language in force, or in the given one. A number
// without a text in the language gives its Japanese text, then "".
const std::string& LoadStr(unsigned id);
const std::string& LoadStr(unsigned id, TUiLanguage language);

// The numbers that have a text in the language, in ascending order.
std::vector<unsigned> TextIds(TUiLanguage language);
