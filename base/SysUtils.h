// Errors, integer text, case conversion and file-name helpers of our class library.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>

// Base of every error the program raises; the message is UTF-8 and is what the
// error box shows.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

// One line each, as a table of the kinds: clang-format would spread each over three.
// clang-format off
class EConvertError : public Exception { using Exception::Exception; };
class EStringListError : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EIniFileException : public Exception { using Exception::Exception; };
class EInvalidGraphic : public Exception { using Exception::Exception; };
class EJPEG : public Exception { using Exception::Exception; };
// clang-format on

// The platform's input/output error: the message follows the system error code.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    int ErrorCode() const { return errorCode_; }
    static std::string MessageFor(int errorCode);

private:
    int errorCode_;
};

// Replaces each %s or %d of the pattern, in order, by the next argument.
std::string Format(const std::string& pattern, std::initializer_list<std::string> arguments);

// Integer text form: optional leading blanks, then a signed decimal number within
// 32 bits, or $, 0x, 0X, x or X with 1 to 8 hex digits (the 32-bit pattern).
bool TryStrToInt(const std::string& text, int32_t& value);
int32_t StrToInt(const std::string& text);  // raises EConvertError
int32_t StrToIntDef(const std::string& text, int32_t defaultValue);
std::string IntToStr(int64_t value);

// Plain upper case: only the letters a to z change; every other character stays whole.
std::string UpperCase(const std::string& text);
// Upper case and case-insensitive comparison in the user's locale (see CodePage).
std::string AnsiUpperCase(const std::string& text);
int AnsiCompareText(const std::string& a, const std::string& b);
inline bool AnsiSameText(const std::string& a, const std::string& b) { return AnsiCompareText(a, b) == 0; }

// File names, with the backslash and the colon as delimiters.
std::string ExtractFileExt(const std::string& fileName);  // from the last dot of the name, dot included
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
std::string ExtractFilePath(const std::string& fileName);  // up to and including the last delimiter
std::string ExtractFileName(const std::string& fileName);
