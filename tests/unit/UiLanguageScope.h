// The texts in one language for the life of the object, then back to the one before.
#pragma once

#include "base/Texts.h"

class UiLanguageScope {
public:
    explicit UiLanguageScope(TUiLanguage language) : previous_(UiLanguage()) { SetUiLanguage(language); }
    ~UiLanguageScope() { SetUiLanguage(previous_); }
    UiLanguageScope(const UiLanguageScope&) = delete;
    UiLanguageScope& operator=(const UiLanguageScope&) = delete;

private:
    TUiLanguage previous_;
};
