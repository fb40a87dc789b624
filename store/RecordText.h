// The pieces of the store's own record files (the positions file, the kept folder
// listings): the 64-bit FNV-1a hash their checks and fingerprints use, written as
// 16 upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace store::record {

inline constexpr uint64_t kFnvStart = 14695981039346656037ull;

// The hash so far, `hash`, carried on over `bytes` (FNV-1a: each byte is mixed in
// before the multiplication). The files depend on its values.
uint64_t Fnv(uint64_t hash, std::string_view bytes);
std::string Hex16(uint64_t value);
// False for anything but exactly 16 digits 0-9 and A-F.
bool ReadHex16(std::string_view text, uint64_t& value);

}  // namespace store::record
