#include "vcl/AnsiTables.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace codepage {
namespace {

constexpr char16_t kNoCharacter = 0xFFFF;

// The length of the run of ASCII bytes at the start, eight bytes at a time.
size_t asciiRun(const unsigned char* bytes, size_t size) {
    size_t n = 0;
    for (; n + 8 <= size; n += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + n, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (n < size && bytes[n] < 0x80) ++n;
    return n;
}

bool isAscii(const std::string& text) {
    return asciiRun(reinterpret_cast<const unsigned char*>(text.data()), text.size()) == text.size();
}

class Tables {
public:
    Tables() { usable_ = fill(); }

    // A character of the basic plane takes as many bytes in UTF-8 as in the code
    // page or more, so the output fits in a buffer of the input's size.
    // Appends the conversion to ansi; on false, ansi holds a part of it.
    bool appendAnsi(const std::string& utf8, std::string& ansi) const {
        if (!usable_) return false;
        const size_t offset = ansi.size();
        ansi.resize(offset + utf8.size());
        const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
        auto* out = reinterpret_cast<unsigned char*>(ansi.data()) + offset;
        const size_t size = utf8.size();
        for (size_t i = 0; i < size;) {
            const size_t ascii = asciiRun(bytes + i, size - i);
            std::memcpy(out, bytes + i, ascii);
            out += ascii;
            i += ascii;
            if (i >= size) break;
            uint32_t unit = bytes[i];
            // Two- and three-byte sequences of the basic plane, surrogates excluded.
            if (unit >= 0xC2 && unit < 0xE0 && i + 1 < size && (bytes[i + 1] & 0xC0) == 0x80) {
                unit = ((unit & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
                i += 2;
            } else if (unit >= 0xE0 && unit < 0xF0 && i + 2 < size && (bytes[i + 1] & 0xC0) == 0x80 &&
                       (bytes[i + 2] & 0xC0) == 0x80) {
                unit = ((unit & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
                if (unit < 0x800 || (unit >= 0xD800 && unit < 0xE000)) return false;
                i += 3;
            } else {
                return false;
            }
            const uint16_t encoded = encode_[unit];
            if (encoded == 0) return false;
            if (encoded > 0xFF) *out++ = static_cast<unsigned char>(encoded >> 8);
            *out++ = static_cast<unsigned char>(encoded & 0xFF);
        }
        ansi.resize(static_cast<size_t>(out - reinterpret_cast<unsigned char*>(ansi.data())));
        return true;
    }

    // A byte of the code page becomes at most three bytes of UTF-8.
    bool fromAnsi(const std::string& ansi, std::string& utf8) {
        if (!usable_) return false;
        utf8.resize(ansi.size() * 3);
        const auto* bytes = reinterpret_cast<const unsigned char*>(ansi.data());
        auto* out = reinterpret_cast<unsigned char*>(utf8.data());
        const size_t size = ansi.size();
        for (size_t i = 0; i < size;) {
            const size_t ascii = asciiRun(bytes + i, size - i);
            std::memcpy(out, bytes + i, ascii);
            out += ascii;
            i += ascii;
            if (i >= size) break;
            const unsigned char lead = bytes[i];
            char16_t unit = single_[lead];
            if (isLead_[lead]) {
                if (i + 1 >= size) return false;
                unit = pair(lead, bytes[i + 1]);
                i += 2;
            } else {
                ++i;
            }
            if (unit == kNoCharacter) return false;
            if (unit < 0x80) {
                *out++ = static_cast<unsigned char>(unit);
            } else if (unit < 0x800) {
                *out++ = static_cast<unsigned char>(0xC0 | (unit >> 6));
                *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
            } else {
                *out++ = static_cast<unsigned char>(0xE0 | (unit >> 12));
                *out++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
                *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
            }
        }
        utf8.resize(static_cast<size_t>(out - reinterpret_cast<unsigned char*>(utf8.data())));
        return true;
    }

private:
    bool fill() {
        CPINFO info{};
        if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize > 2) return false;
        isLead_.fill(false);
        for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range]; range += 2)
            for (int b = info.LeadByte[range]; b <= info.LeadByte[range + 1]; ++b) isLead_[b] = true;
        return fillSingles() && fillEncoding();
    }

    // Every byte that is no lead byte is a character of its own.
    bool fillSingles() {
        std::string bytes;
        for (int b = 0; b < 256; ++b)
            if (!isLead_[b]) bytes += static_cast<char>(b);
        std::wstring units(bytes.size(), L'\0');
        const int count = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), units.data(),
                                              static_cast<int>(units.size()));
        if (count != static_cast<int>(bytes.size())) return false;
        single_.fill(kNoCharacter);
        for (size_t i = 0; i < bytes.size(); ++i) single_[static_cast<unsigned char>(bytes[i])] = units[i];
        return true;
    }

    // The platform's bytes for every character of the basic plane in one call, split
    // again by the lead bytes.
    bool fillEncoding() {
        std::wstring units;
        for (uint32_t unit = 1; unit < 0x10000; ++unit)
            if (unit < 0xD800 || unit >= 0xE000) units += static_cast<wchar_t>(unit);
        const int length =
            WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(units.size()), nullptr, 0, nullptr, nullptr);
        std::string bytes(static_cast<size_t>(length), '\0');
        WideCharToMultiByte(CP_ACP, 0, units.data(), static_cast<int>(units.size()), bytes.data(), length, nullptr,
                            nullptr);
        encode_.assign(0x10000, 0);
        size_t at = 0;
        for (const wchar_t unit : units) {
            if (at >= bytes.size()) return false;
            const auto first = static_cast<unsigned char>(bytes[at]);
            uint16_t encoded = first;
            if (isLead_[first]) {
                if (at + 1 >= bytes.size()) return false;
                encoded = static_cast<uint16_t>(first << 8 | static_cast<unsigned char>(bytes[at + 1]));
                at += 2;
            } else {
                ++at;
            }
            encode_[unit] = encoded;
        }
        return at == bytes.size();
    }

    char16_t pair(unsigned char lead, unsigned char trail) {
        std::unique_ptr<std::array<char16_t, 256>>& row = pairs_[lead];
        if (!row) row = pairRow(lead);
        return (*row)[trail];
    }

    // The characters of one lead byte, asked of the platform the first time the lead
    // byte is met, all trail bytes in one call. A pair is taken when the platform
    // writes its character back as the same two bytes; the others (no character, or
    // a second code of a character) are left to the platform's own conversion.
    std::unique_ptr<std::array<char16_t, 256>> pairRow(unsigned char lead) const {
        auto row = std::make_unique<std::array<char16_t, 256>>();
        row->fill(kNoCharacter);
        std::vector<unsigned char> trails;
        for (int t = 0x40; t <= 0xFE; ++t)
            if (t != 0x7F) trails.push_back(static_cast<unsigned char>(t));
        std::string text;
        for (const unsigned char t : trails) {
            text += static_cast<char>(lead);
            text += static_cast<char>(t);
        }
        std::wstring units(trails.size() * 2, L'\0');
        const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), units.data(),
                                              static_cast<int>(units.size()));
        if (count != static_cast<int>(trails.size())) return row;  // not one character a pair
        for (size_t i = 0; i < trails.size(); ++i) {
            const auto unit = static_cast<char16_t>(units[i]);
            if (encode_[unit] == (lead << 8 | trails[i])) (*row)[trails[i]] = unit;
        }
        return row;
    }

    bool usable_ = false;
    std::array<bool, 256> isLead_{};
    std::array<char16_t, 256> single_{};
    std::vector<uint16_t> encode_;  // lead byte << 8 | trail byte, or the single byte; 0 none
    std::array<std::unique_ptr<std::array<char16_t, 256>>, 256> pairs_;
};

std::mutex tablesMutex;

Tables& tables() {
    static Tables instance;
    return instance;
}

}  // namespace

bool tableToAnsi(const std::string& utf8, std::string& ansi) {
    if (isAscii(utf8)) {
        ansi = utf8;
        return true;
    }
    ansi.clear();
    std::lock_guard<std::mutex> lock(tablesMutex);
    return tables().appendAnsi(utf8, ansi);
}

bool tableAppendLines(const std::vector<std::string>& lines, std::string& ansi) {
    const size_t start = ansi.size();
    size_t length = 0;
    for (const std::string& line : lines) length += line.size() + 2;
    ansi.reserve(start + length);
    static const std::string lineEnd = "\r\n";
    std::lock_guard<std::mutex> lock(tablesMutex);
    Tables& converter = tables();
    for (const std::string& line : lines) {
        if (!converter.appendAnsi(line, ansi) || !converter.appendAnsi(lineEnd, ansi)) {
            ansi.resize(start);
            return false;
        }
    }
    return true;
}

bool tableFromAnsi(const std::string& ansi, std::string& utf8) {
    if (isAscii(ansi)) {
        utf8 = ansi;
        return true;
    }
    std::lock_guard<std::mutex> lock(tablesMutex);
    return tables().fromAnsi(ansi, utf8);
}

}  // namespace codepage
