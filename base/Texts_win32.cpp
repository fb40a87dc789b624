// The texts are the program's string resources: a table (STRINGTABLE) per language.
#include "base/TextTables.h"

#include "base/CodePage.h"

#include <windows.h>

namespace {

// A string table resource is a block of 16 strings, each a length and that many
// UTF-16 units; the block of number n holds the strings 16 (n - 1) to 16 n - 1.
const WCHAR* findBlock(unsigned block, TUiLanguage language, DWORD& size) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(block), static_cast<WORD>(language));
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    size = SizeofResource(module, found);
    return loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
}

// The strings of a block by their place in it; an empty one has no text.
template <typename Visit>
void forEachString(const WCHAR* block, DWORD size, Visit visit) {
    const WCHAR* end = block + size / sizeof(WCHAR);
    const WCHAR* at = block;
    for (unsigned place = 0; place < 16 && at < end; ++place) {
        const unsigned length = *at++;
        if (length > static_cast<unsigned>(end - at)) return;
        if (length > 0) visit(place, std::wstring(at, length));
        at += length;
    }
}

}  // namespace

namespace texttables {

unsigned UserLanguageId() { return GetUserDefaultUILanguage(); }

bool Find(unsigned id, TUiLanguage language, std::string& text) {
    DWORD size = 0;
    const WCHAR* block = findBlock(id / 16 + 1, language, size);
    if (!block) return false;
    bool found = false;
    forEachString(block, size, [&](unsigned place, const std::wstring& wide) {
        if (place != id % 16) return;
        text = codepage::narrow(wide);
        found = true;
    });
    return found;
}

std::vector<unsigned> Ids(TUiLanguage language) {
    std::vector<unsigned> ids;
    // Block numbers are 1 to 4096 (string numbers 0 to 65535).
    for (unsigned block = 1; block <= 4096; ++block) {
        DWORD size = 0;
        const WCHAR* strings = findBlock(block, language, size);
        if (!strings) continue;
        forEachString(strings, size,
                      [&](unsigned place, const std::wstring&) { ids.push_back((block - 1) * 16 + place); });
    }
    return ids;
}

}  // namespace texttables
