/*
 * Carries an FNV-1a hash over bytes and converts 64-bit values to and from fixed-width hexadecimal
 * text, ReadHex16 accepting whatever Hex16 writes.
 */
#include "store/RecordText.h"

#include <cstdio>

namespace store::record {

uint64_t Fnv(uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0x83 would sign-extend without the cast and disturb
        // the upper 56 bits too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hex16(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

bool ReadHex16(std::string_view text, uint64_t& value) {
    if (text.size() != 16) return false;
    value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    return true;
}

}  // namespace store::record
