#include "base/Texts.h"

#include "base/TextTables.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr unsigned kUndecided = 0;
std::atomic<unsigned> chosenLanguage{kUndecided};

// Texts once found are kept for the life of the process, so that a reference to
// one stays good; workers raise errors with them too.
struct TextCache {
    std::mutex lock;
    std::map<std::pair<TUiLanguage, unsigned>, std::string> texts;
};

TextCache& cache() {
    static TextCache kept;
    return kept;
}

}  // namespace

TUiLanguage UiLanguageOf(unsigned languageId) {
    // The primary language is a language id's low ten bits.
    for (TUiLanguage language : kUiLanguages)
        if ((static_cast<unsigned>(language) & 0x3FF) == (languageId & 0x3FF)) return language;
    return TUiLanguage::English;
}

TUiLanguage UiLanguage() {
    unsigned language = chosenLanguage.load();
    if (language == kUndecided) {
        const unsigned user = static_cast<unsigned>(UiLanguageOf(texttables::UserLanguageId()));
        // Another thread may have decided meanwhile; its choice stands.
        chosenLanguage.compare_exchange_strong(language, user);
        language = chosenLanguage.load();
    }
    return static_cast<TUiLanguage>(language);
}

void SetUiLanguage(TUiLanguage language) { chosenLanguage.store(static_cast<unsigned>(language)); }

const std::string& LoadStr(unsigned id) { return LoadStr(id, UiLanguage()); }

const std::string& LoadStr(unsigned id, TUiLanguage language) {
    TextCache& kept = cache();
    std::lock_guard<std::mutex> held(kept.lock);
    const auto key = std::make_pair(language, id);
    auto found = kept.texts.find(key);
    if (found != kept.texts.end()) return found->second;
    std::string text;
    if (!texttables::Find(id, language, text)) texttables::Find(id, TUiLanguage::Japanese, text);
    return kept.texts.emplace(key, std::move(text)).first->second;
}

std::vector<unsigned> TextIds(TUiLanguage language) { return texttables::Ids(language); }
