// Whole group files are converted through tables filled from the platform; they must
// give the platform's own bytes for every character and every byte pair.
#include "vcl/CodePage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

std::string platformFromAnsi(const std::string& ansi) {
    std::wstring wide(ansi.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                                           static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(length));
    return codepage::narrow(wide);
}

std::string platformToAnsi(const std::string& utf8) {
    const std::wstring wide = codepage::widen(utf8);
    std::string ansi(wide.size() * 2 + 1, '\0');
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(),
                                           static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(static_cast<size_t>(length));
    return ansi;
}

TEST(StoreCodePage, EveryBytePairReadsAsThePlatformReadsIt) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string text = "C:\\" + pair + "\\a.jpg";
            ASSERT_EQ(codepage::fromAnsi(text), platformFromAnsi(text)) << std::hex << lead << " " << trail;
        }
        const std::string alone = {'a', static_cast<char>(lead)};  // a lead byte at the end
        ASSERT_EQ(codepage::fromAnsi(alone), platformFromAnsi(alone)) << std::hex << lead;
    }
}

TEST(StoreCodePage, EveryCharacterIsWrittenAsThePlatformWritesIt) {
    std::wstring all;
    for (wchar_t unit = 1; unit < 0xD800; ++unit) all += unit;
    for (unsigned unit = 0xE000; unit <= 0xFFFF; ++unit) all += static_cast<wchar_t>(unit);
    for (size_t start = 0; start < all.size(); start += 512) {
        const std::string text = codepage::narrow(all.substr(start, 512));
        ASSERT_EQ(codepage::toAnsi(text), platformToAnsi(text)) << start;
    }
    const std::string outsideThePlane = "a\xF0\x9F\x98\x80z";  // U+1F600
    EXPECT_EQ(codepage::toAnsi(outsideThePlane), platformToAnsi(outsideThePlane));
    EXPECT_EQ(codepage::toAnsi("\xE3\x81"), platformToAnsi("\xE3\x81"));  // cut UTF-8
}

}  // namespace
