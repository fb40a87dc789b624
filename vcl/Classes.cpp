#include "vcl/Classes.h"

#include "vcl/CodePage.h"
#include "vcl/Files.h"
#include "vcl/SysUtils.h"

#include <algorithm>

void TStringList::checkIndex(int index, int limit) const {
    if (index < 0 || index > limit)
        throw EStringListError(Format("リストのインデックスが範囲を超えています (%d)", {IntToStr(index)}));
}

const std::string& TStringList::Strings(int index) const {
    checkIndex(index, Count() - 1);
    return items_[static_cast<size_t>(index)];
}

void TStringList::SetStrings(int index, const std::string& text) {
    checkIndex(index, Count() - 1);
    items_[static_cast<size_t>(index)] = text;
}

int TStringList::Add(const std::string& text) {
    items_.push_back(text);
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& text) {
    checkIndex(index, Count());
    items_.insert(items_.begin() + index, text);
}

void TStringList::Delete(int index) {
    checkIndex(index, Count() - 1);
    items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(const std::string& text) const {
    const auto found = std::find(items_.begin(), items_.end(), text);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

std::string TStringList::Names(int index) const {
    const std::string& item = Strings(index);
    const size_t equals = item.find('=');
    return equals == std::string::npos ? "" : item.substr(0, equals);
}

int TStringList::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& item = items_[static_cast<size_t>(i)];
        const size_t equals = item.find('=');
        if (equals != std::string::npos && AnsiSameText(item.substr(0, equals), name)) return i;
    }
    return -1;
}

std::string TStringList::Values(const std::string& name) const {
    const int index = IndexOfName(name);
    if (index < 0) return "";
    return items_[static_cast<size_t>(index)].substr(Names(index).size() + 1);
}

void TStringList::Sort() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
}

// CR and LF are never part of a double-byte character, so the text is converted
// once and split afterwards.
void TStringList::SetAnsiText(const std::string& bytes) {
    items_.clear();
    const size_t nul = bytes.find('\0');
    const std::string text = codepage::fromAnsi(nul == std::string::npos ? bytes : bytes.substr(0, nul));
    const char* start = text.data();
    const char* const end = start + text.size();
    while (start < end) {
        const char* stop = start;
        while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
        items_.emplace_back(start, stop);
        if (stop < end && *stop == '\r') ++stop;
        if (stop < end && *stop == '\n') ++stop;
        start = stop;
    }
}

std::string TStringList::AnsiText() const {
    std::string text;
    codepage::appendAnsiLines(items_, text);
    return text;
}

void TStringList::LoadFromFile(const std::string& path) { SetAnsiText(files::readAll(path)); }

void TStringList::SaveToFile(const std::string& path) const { files::writeAllReplacing(path, AnsiText()); }
