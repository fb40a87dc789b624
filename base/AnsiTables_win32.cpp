#include "base/AnsiTables.h"
#include "base/LineSplit.h"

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

// Copies ASCII bytes eight at a time up to the first byte that is not ASCII, and
// returns where the copying stopped. Whole words are stored: the output never
// outgrows the input here, so the caller's room covers them.
const unsigned char* copyAsciiWords(const unsigned char* in, const unsigned char* end, unsigned char*& out) {
    while (end - in >= 8) {
        uint64_t word;
        std::memcpy(&word, in, 8);
        std::memcpy(out, &word, 8);
        const uint64_t high = word & 0x8080808080808080ull;
        if (high) {
            const int ascii = __builtin_ctzll(high) / 8;  // bytes are in memory order: little-endian
            out += ascii;
            return in + ascii;
        }
        in += 8;
        out += 8;
    }
    return in;
}

// Copies the ASCII bytes as they are and hands every other character to
// convert(in, end, out), which converts one and advances both, or returns false
// when the tables cannot answer for it. Returns the end of the output, or nullptr.
template <typename ConvertCharacter>
unsigned char* convertText(std::string_view text, unsigned char* out, ConvertCharacter convert) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = in + text.size();
    while (in < end) {
        in = copyAsciiWords(in, end, out);
        if (in == end) break;
        if (*in < 0x80) {  // one of the last few bytes
            *out++ = *in++;
            continue;
        }
        // Then the characters up to the next ASCII byte, one after another.
        do {
            if (!convert(in, end, out)) return nullptr;
        } while (in < end && *in >= 0x80);
    }
    return out;
}

bool isAscii(std::string_view text) {
    return asciiRun(reinterpret_cast<const unsigned char*>(text.data()), text.size()) == text.size();
}

class Tables {
public:
    Tables() { usable_ = fill(); }

    // Converts UTF-8 into output, which has room for as many bytes as the input: a
    // character of the basic plane takes as many bytes in UTF-8 as in the code
    // page or more. Returns the end of the output, or nullptr.
    unsigned char* toAnsi(std::string_view utf8, unsigned char* output) const {
        if (!usable_) return nullptr;
        // A local copy: the stores through the output may alias any member, so a member
        // would be loaded again after each of them.
        const uint16_t* const encode = encode_.data();
        return convertText(
            utf8, output, [encode](const unsigned char*& in, const unsigned char* end, unsigned char*& out) {
                // Two- and three-byte sequences of the basic plane, surrogates excluded.
                const uint32_t lead = *in;
                uint32_t unit;
                if (lead >= 0xE0 && lead < 0xF0 && end - in >= 3 && ((in[1] | in[2] << 8) & 0xC0C0) == 0x8080) {
                    unit = ((lead & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F);
                    if (unit < 0x800 || unit - 0xD800 < 0x800) return false;
                    in += 3;
                } else if (lead >= 0xC2 && lead < 0xE0 && end - in >= 2 && (in[1] & 0xC0) == 0x80) {
                    unit = ((lead & 0x1F) << 6) | (in[1] & 0x3F);
                    in += 2;
                } else {
                    return false;
                }
                const uint16_t encoded = encode[unit];
                if (encoded == 0) return false;
                if (encoded > 0xFF) *out++ = static_cast<unsigned char>(encoded >> 8);
                *out++ = static_cast<unsigned char>(encoded & 0xFF);
                return true;
            });
    }

    // Converts into output, which has room for three bytes for every input byte: a
    // byte of the code page becomes at most three bytes of UTF-8. Returns the end
    // of the output, or nullptr.
    unsigned char* fromAnsi(std::string_view ansi, unsigned char* output) {
        if (!usable_) return nullptr;
        return convertText(ansi, output,
                           [this](const unsigned char*& in, const unsigned char* end, unsigned char*& out) {
                               const unsigned char lead = *in;
                               char16_t unit = single_[lead];
                               if (isLead_[lead]) {
                                   if (end - in < 2) return false;
                                   unit = pair(lead, in[1]);
                                   in += 2;
                               } else {
                                   ++in;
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
                               return true;
                           });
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
        const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units.data(),
                                               static_cast<int>(units.size()), nullptr, 0, nullptr, nullptr);
        std::string bytes(static_cast<size_t>(length), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units.data(), static_cast<int>(units.size()), bytes.data(),
                            length, nullptr, nullptr);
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
            // The default character stands for a character without a form of its own:
            // left to the platform's conversion, which says so.
            if (encoded != '?' || unit == L'?') encode_[unit] = encoded;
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

unsigned char* bytesOf(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

bool tableToAnsi(std::string_view utf8, std::string& ansi) {
    if (isAscii(utf8)) {
        ansi = utf8;
        return true;
    }
    ansi.resize(utf8.size());
    std::lock_guard<std::mutex> lock(tablesMutex);
    const unsigned char* end = tables().toAnsi(utf8, bytesOf(ansi));
    ansi.resize(end ? static_cast<size_t>(end - bytesOf(ansi)) : 0);
    return end != nullptr;
}

bool tableAppendLines(const std::string* first, const std::string* last, std::string& ansi) {
    const size_t start = ansi.size();
    size_t length = 0;
    for (const std::string* line = first; line != last; ++line) length += line->size() + 2;
    ansi.resize(start + length);
    unsigned char* out = bytesOf(ansi) + start;
    std::lock_guard<std::mutex> lock(tablesMutex);
    const Tables& converter = tables();
    for (const std::string* line = first; line != last && out; ++line) {
        out = converter.toAnsi(*line, out);
        if (!out) break;
        *out++ = '\r';
        *out++ = '\n';
    }
    ansi.resize(out ? static_cast<size_t>(out - bytesOf(ansi)) : start);
    return out != nullptr;
}

bool tableFromAnsi(std::string_view ansi, std::string& utf8) {
    if (isAscii(ansi)) {
        utf8 = ansi;
        return true;
    }
    utf8.resize(ansi.size() * 3);
    std::lock_guard<std::mutex> lock(tablesMutex);
    const unsigned char* end = tables().fromAnsi(ansi, bytesOf(utf8));
    utf8.resize(end ? static_cast<size_t>(end - bytesOf(utf8)) : 0);
    return end != nullptr;
}

void tableAppendLinesFromAnsi(std::string_view ansi, std::vector<std::string>& lines,
                              std::string (*platform)(std::string_view)) {
    std::string converted;  // one buffer for every line, so each line gets a string of its own size
    std::lock_guard<std::mutex> lock(tablesMutex);
    Tables& converter = tables();
    forEachLine(ansi, [&](std::string_view line) {
        if (isAscii(line)) {
            lines.emplace_back(line);
            return;
        }
        if (converted.size() < line.size() * 3) converted.resize(line.size() * 3);
        const unsigned char* end = converter.fromAnsi(line, bytesOf(converted));
        if (end)
            lines.emplace_back(converted.data(), static_cast<size_t>(end - bytesOf(converted)));
        else
            lines.push_back(platform(line));
    });
}

}  // namespace codepage
