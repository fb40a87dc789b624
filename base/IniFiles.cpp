// The parts of TIniFile that are the same on every platform; reading and writing
// values and the working copy are in the platform files.
#include "base/IniFiles.h"

#include "base/CodePage.h"
#include "base/SysUtils.h"
#include "base/Texts.h"

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() {
    if (!workingCopy_.empty()) commit();
    discardWorkingCopy();
}

std::string TIniFile::readPath() const { return workingCopy_.empty() ? fileName_ : workingCopy_; }

std::string TIniFile::cutToValueLimit(const std::string& value) {
    constexpr size_t kLimit = 2047;
    if (codepage::toAnsi(value).size() <= kLimit) return value;
    // Whole characters only, each measured in the code page (a character it cannot
    // hold takes one "?" for each of its UTF-16 units).
    size_t end = 0, bytes = 0;
    while (end < value.size()) {
        const auto lead = static_cast<unsigned char>(value[end]);
        size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (end + length > value.size()) length = value.size() - end;
        const size_t width = codepage::toAnsi(value.substr(end, length)).size();
        if (bytes + width > kLimit) break;
        bytes += width;
        end += length;
    }
    return value.substr(0, end);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
    return StrToIntDef(ReadString(section, key, ""), defaultValue);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, IntToStr(value));
}

void TIniFile::UpdateFile() {
    if (workingCopy_.empty()) return;
    const bool done = commit();
    discardWorkingCopy();
    if (!done) raiseWriteError();
}

void TIniFile::raiseWriteError() const { throw EIniFileException(Format(LoadStr(IDS_CANNOT_WRITE_TO), {fileName_})); }
