#include "base/Classes.h"

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/LineSplit.h"
#include "base/SysUtils.h"
#include "base/Texts.h"

#include <algorithm>

void TStringList::checkIndex(int index, int limit) const {
    if (index < 0 || index > limit)
        throw EStringListError(Format(LoadStr(IDS_LIST_INDEX_OUT_OF_BOUNDS), {IntToStr(index)}));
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

void TStringList::SetAnsiText(const std::string& bytes) {
    items_.clear();
    codepage::appendLinesFromAnsi(std::string_view(bytes).substr(0, bytes.find('\0')), items_);
}

std::string TStringList::AnsiText() const {
    std::string text;
    codepage::appendAnsiLines(items_.data(), items_.data() + items_.size(), text);
    return text;
}

void TStringList::LoadFromFile(const std::string& path) {
    files::ReadingFile file(path);
    LoadFromReading(file);
}

namespace {

// Where the bytes stop holding only whole lines: after the last line end, but
// before a CR that ends the bytes, whose LF may still come.
size_t wholeLinesEnd(std::string_view bytes) {
    const size_t last = bytes.find_last_of("\r\n");
    if (last == std::string_view::npos) return 0;
    if (bytes[last] == '\n' || last + 1 < bytes.size()) return last + 1;
    const size_t before = last == 0 ? std::string_view::npos : bytes.find_last_of("\r\n", last - 1);
    return before == std::string_view::npos ? 0 : before + 1;
}

}  // namespace

void TStringList::LoadFromReading(files::ReadingFile& file) {
    // Read and converted a piece at a time: a long list never needs a copy of the
    // whole file in memory.
    constexpr size_t kPiece = 64 * 1024;
    std::vector<std::string> lines;
    bool first = true, utf8 = false;
    for (;;) {
        if (!file.ended() && file.readPiece(kPiece) != 0)
            throw EFOpenError(Format(LoadStr(IDS_CANNOT_OPEN_FILE), {file.path()}));
        if (first) {
            // A file opened by the byte-order mark is UTF-8, any other in the code page.
            first = false;
            utf8 = file.bytes().compare(0, codepage::kUtf8Mark.size(), codepage::kUtf8Mark) == 0;
            if (utf8) file.consume(codepage::kUtf8Mark.size());
        }
        std::string_view bytes = file.bytes();
        const size_t nul = bytes.find('\0');
        const bool last = file.ended() || nul != std::string_view::npos;
        bytes = bytes.substr(0, nul);
        const size_t used = last ? bytes.size() : wholeLinesEnd(bytes);
        if (utf8)
            forEachLine(bytes.substr(0, used), [&lines](std::string_view line) { lines.emplace_back(line); });
        else
            codepage::appendLinesFromAnsi(bytes.substr(0, used), lines);
        if (last) break;
        file.consume(used);
    }
    items_.swap(lines);
}

void TStringList::SaveToFile(const std::string& path) const {
    files::ReplacingFile file(path);
    WriteAnsiLines(items_, file);
    file.commit();
}

void WriteAnsiLines(const std::vector<std::string>& lines, files::ReplacingFile& file) {
    // Converted a few lines at a time into one buffer that is written when full:
    // small enough to be reused from the heap, large enough for few writes.
    constexpr size_t kLinesAtOnce = 256;
    constexpr size_t kBufferBytes = 128 * 1024;
    std::string buffer;
    buffer.reserve(kBufferBytes * 2);
    for (size_t first = 0; first < lines.size(); first += kLinesAtOnce) {
        const size_t last = std::min(lines.size(), first + kLinesAtOnce);
        codepage::appendAnsiLines(lines.data() + first, lines.data() + last, buffer);
        if (buffer.size() >= kBufferBytes) {
            file.write(buffer);
            buffer.clear();
        }
    }
    file.write(buffer);
}
