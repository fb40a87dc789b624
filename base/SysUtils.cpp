#include "base/SysUtils.h"

#include "base/Texts.h"

namespace {

bool isDelimiter(char c) { return c == '\\' || c == ':' || c == '/'; }

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseHex(const std::string& text, size_t pos, int32_t& value) {
    const size_t digits = text.size() - pos;
    if (digits < 1 || digits > 8) return false;
    uint32_t result = 0;
    for (size_t i = pos; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i]);
        if (digit < 0) return false;
        result = result * 16 + static_cast<uint32_t>(digit);
    }
    value = static_cast<int32_t>(result);
    return true;
}

bool parseDecimal(const std::string& text, size_t pos, int32_t& value) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size()) return false;
    int64_t result = 0;
    for (size_t i = pos; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        result = result * 10 + (text[i] - '0');
        if (result > 2147483648LL) return false;
    }
    if (negative) result = -result;
    if (result > 2147483647LL) return false;
    value = static_cast<int32_t>(result);
    return true;
}

}  // namespace

EInOutError::EInOutError(int errorCode) : Exception(MessageFor(errorCode)), errorCode_(errorCode) {}

std::string EInOutError::MessageFor(int errorCode) {
    switch (errorCode) {
    case 2: return LoadStr(IDS_FILE_NOT_FOUND);
    case 3: return LoadStr(IDS_INVALID_FILE_NAME);
    case 4: return LoadStr(IDS_TOO_MANY_OPEN_FILES);
    case 5: return LoadStr(IDS_FILE_ACCESS_DENIED);
    default: return Format(LoadStr(IDS_IO_ERROR), {IntToStr(errorCode)});
    }
}

std::string Format(const std::string& pattern, std::initializer_list<std::string> arguments) {
    std::string result;
    auto next = arguments.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder =
            pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
        if (placeholder && next != arguments.end()) {
            result += *next++;
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return result;
}

bool TryStrToInt(const std::string& text, int32_t& value) {
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) return false;
    if (text[pos] == '$') return parseHex(text, pos + 1, value);
    if (text[pos] == 'x' || text[pos] == 'X') return parseHex(text, pos + 1, value);
    if (text[pos] == '0' && pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X'))
        return parseHex(text, pos + 2, value);
    return parseDecimal(text, pos, value);
}

int32_t StrToInt(const std::string& text) {
    int32_t value = 0;
    if (!TryStrToInt(text, value)) throw EConvertError(Format(LoadStr(IDS_NOT_AN_INTEGER), {text}));
    return value;
}

int32_t StrToIntDef(const std::string& text, int32_t defaultValue) {
    int32_t value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string UpperCase(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string ExtractFileExt(const std::string& fileName) {
    for (size_t i = fileName.size(); i-- > 0;) {
        if (fileName[i] == '.') return fileName.substr(i);
        if (isDelimiter(fileName[i])) break;
    }
    return "";
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    const std::string current = ExtractFileExt(fileName);
    return fileName.substr(0, fileName.size() - current.size()) + extension;
}

std::string ExtractFilePath(const std::string& fileName) {
    for (size_t i = fileName.size(); i-- > 0;)
        if (isDelimiter(fileName[i])) return fileName.substr(0, i + 1);
    return "";
}

std::string ExtractFileName(const std::string& fileName) { return fileName.substr(ExtractFilePath(fileName).size()); }
