// Natively there are no resources: the tables of res/Texts.rc are compiled in.
#include "base/TextTables.h"

#include <algorithm>

namespace {

struct TextRow {
    TUiLanguage language;
    unsigned id;
    const char* text;
};

const TextRow kTexts[] = {
#include "TextTable.inc"
};

}  // namespace

namespace texttables {

unsigned UserLanguageId() { return 0x0411; }

// Leaves text untouched when no row matches, so LoadStr can try Japanese next and still end with
// an empty string. The first matching row wins.
bool Find(unsigned id, TUiLanguage language, std::string& text) {
    for (const TextRow& row : kTexts) {
        if (row.id != id || row.language != language) continue;
        text = row.text;
        return true;
    }
    return false;
}

std::vector<unsigned> Ids(TUiLanguage language) {
    std::vector<unsigned> ids;
    for (const TextRow& row : kTexts)
        if (row.language == language) ids.push_back(row.id);
    // Rows are gathered in table order, while TextIds promises ascending numbers.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace texttables
