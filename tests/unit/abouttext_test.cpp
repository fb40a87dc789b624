#include "config/AboutText.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutText, VersionCaption) {
    EXPECT_EQ(about::VersionCaption("1.16"), "Version 1.16");
    EXPECT_EQ(about::VersionCaption(""), "Version ");
}

TEST(AboutText, OnlyWebAddressesGoToTheShell) {
    const std::pair<const char*, bool> cases[] = {
        {"https://tolvex.example.org/", true},
        {"http://tolvex.example.org", true},
        {"HTTPS://Tolvex.Example.org/a?b=c", true},
        {"LbUrl", false},
        {"", false},
        {"https://", false},
        {"https:///etc", false},
        {"file:///C:/Windows/notepad.exe", false},
        {"C:\\Windows\\notepad.exe", false},
        {"mailto:support@tolvex.example.org", false},
        {"https://tolvex.example.org/ calc.exe", false},
        {"https://tolvex.example.org/\r\n", false},
        {" https://tolvex.example.org/", false},
        {"httpx://tolvex.example.org/", false},
    };
    for (const auto& [text, web] : cases) EXPECT_EQ(about::IsWebAddress(text), web) << text;
}

}  // namespace
