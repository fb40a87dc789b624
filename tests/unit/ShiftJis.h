// Shift-JIS bytes of the test texts, written out by hand: expected file bytes must
// not come from the converter the files are written with, or a fault that converts
// both ways alike would pass. 表 and ソ end in 0x5C, the byte of "\".
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace sjis {

// The Shift-JIS form of a UTF-8 text made of ASCII and the characters listed here;
// any other character fails the calling test.
inline std::string bytes(const std::string& utf8) {
    static const std::pair<const char*, const char*> kCharacters[] = {
        {"表", "\x95\x5C"}, {"ソ", "\x83\x5C"}, {"年", "\x94\x4E"}, {"標", "\x95\x57"}, {"準", "\x8F\x80"},
        {"旅", "\x97\xB7"}, {"行", "\x8D\x73"}, {"新", "\x90\x56"}, {"規", "\x8B\x4B"}, {"グ", "\x83\x4F"},
        {"ル", "\x83\x8B"}, {"ー", "\x81\x5B"}, {"プ", "\x83\x76"}, {"次", "\x8E\x9F"}, {"同", "\x93\xAF"},
        {"名", "\x96\xBC"}, {"家", "\x89\xC6"}, {"族", "\x91\xB0"}, {"写", "\x8E\xCA"}, {"真", "\x90\x5E"},
        {"Ｂ", "\x82\x61"}, {"ｂ", "\x82\x82"}, {"　", "\x81\x40"}, {"ｱ", "\xB1"},
    };
    std::string result;
    for (size_t at = 0; at < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string character = utf8.substr(at, length);
        at += length;
        if (length == 1) {
            result += character;
            continue;
        }
        bool found = false;
        for (const auto& [text, sjis] : kCharacters) {
            if (character != text) continue;
            result += sjis;
            found = true;
        }
        if (!found) ADD_FAILURE() << "no Shift-JIS bytes written out for " << character;
    }
    return result;
}

}  // namespace sjis
