#include "config/AboutText.h"

namespace about {

namespace {

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string VersionCaption(const std::string& fileVersion) { return "Version " + fileVersion; }

bool IsWebAddress(const std::string& text) {
    for (const std::string scheme : {"http://", "https://"}) {
        if (!startsWithIgnoringCase(text, scheme)) continue;
        const std::string rest = text.substr(scheme.size());
        // A host must follow; blanks and control characters never belong to an address.
        if (rest.empty() || rest[0] == '/') return false;
        for (unsigned char c : rest)
            if (c <= ' ' || c == 0x7F) return false;
        return true;
    }
    return false;
}

}  // namespace about
