#include "base/Texts.h"

#include "base/TextTables.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr int kUndecided = -1;
std::atomic<int> chosenLanguage{kUndecided};

// Texts once found are kept for the life of the process, so that a reference to
// one stays good; workers raise errors with them too.
struct TextCache {
    std::mutex lock;
    std::map<std::pair<int, unsigned>, std::string> texts;
};

TextCache& cache() {
    static TextCache kept;
    return kept;
}

}  // namespace

TUiLanguage UiLanguageOf(unsigned languageId) {
    const unsigned kPrimaryJapanese = 0x11;  // LANG_JAPANESE, the low ten bits
    return (languageId & 0x3FF) == kPrimaryJapanese ? TUiLanguage::Japanese : TUiLanguage::English;
}

TUiLanguage UiLanguage() {
    int language = chosenLanguage.load();
    if (language == kUndecided) {
        int user = static_cast<int>(UiLanguageOf(texttables::UserLanguageId()));
        // Another thread may have decided meanwhile; its choice stands.
        chosenLanguage.compare_exchange_strong(language, user);
        language = chosenLanguage.load();
    }
    return static_cast<TUiLanguage>(language);
}

void SetUiLanguage(TUiLanguage language) { chosenLanguage.store(static_cast<int>(language)); }

const std::string& LoadStr(unsigned id) { return LoadStr(id, UiLanguage()); }

const std::string& LoadStr(unsigned id, TUiLanguage language) {
    TextCache& kept = cache();
    std::lock_guard<std::mutex> held(kept.lock);
    const auto key = std::make_pair(static_cast<int>(language), id);
    auto found = kept.texts.find(key);
    if (found != kept.texts.end()) return found->second;
    std::string text;
    if (!texttables::Find(id, language, text)) texttables::Find(id, TUiLanguage::Japanese, text);
    return kept.texts.emplace(key, std::move(text)).first->second;
}

std::vector<unsigned> TextIds(TUiLanguage language) { return texttables::Ids(language); }
