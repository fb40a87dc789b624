// The parts of TIniFile that are the same on every platform; reading and writing
// values and the working copy are in the platform files.
#include "base/IniFiles.h"

#include "base/SysUtils.h"
#include "base/Texts.h"

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() {
    if (!workingCopy_.empty()) commit();
    discardWorkingCopy();
}

std::string TIniFile::readPath() const { return workingCopy_.empty() ? fileName_ : workingCopy_; }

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
