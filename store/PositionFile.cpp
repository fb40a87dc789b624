#include "store/PositionFile.h"

#include "base/Files.h"
#include "base/SysUtils.h"
#include "store/RecordText.h"

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

namespace store {

namespace {

using record::Fnv;
using record::Hex16;
using record::kFnvStart;
using record::ReadHex16;

constexpr size_t kEntriesPerLine = 64;
constexpr size_t kFingerprintDigits = 11;  // 66 bits for 64
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<int8_t, 256> digitValues() {
    std::array<int8_t, 256> values{};
    for (int8_t& value : values) value = -1;
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kDigits[i])] = static_cast<int8_t>(i);
    return values;
}
constexpr std::array<int8_t, 256> kDigitValues = digitValues();

// The digits of 64 a rank of up to `waiting` needs: at least one.
size_t rankDigits(int32_t waiting) {
    size_t digits = 1;
    for (uint64_t limit = 64; static_cast<uint64_t>(std::max(waiting, 0)) >= limit; limit *= 64) ++digits;
    return digits;
}

void appendDigits(std::string& out, uint64_t value, size_t digits) {
    for (size_t i = digits; i-- > 0;) out += kDigits[(value >> (6 * i)) & 63];
}

// False for a character that is no digit or a value wider than 64 bits.
bool readDigits(std::string_view text, uint64_t& value) {
    value = 0;
    for (const char c : text) {
        const int digit = kDigitValues[static_cast<unsigned char>(c)];
        if (digit < 0 || value >> 58 != 0) return false;
        value = value << 6 | static_cast<uint64_t>(digit);
    }
    return true;
}

// A decimal number from `least` (-1 or 0) to 2^31 - 1, without sign or leading zeros.
bool readNumber(std::string_view text, int32_t least, int32_t& value) {
    if (least < 0 && text == "-1") {
        value = -1;
        return true;
    }
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
    int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(number);
    return true;
}

// The file's lines, each without its CR LF; a line ending without CR is damaged.
class Lines {
public:
    explicit Lines(std::string_view bytes) : bytes_(bytes) {}
    bool next(std::string_view& line, bool& whole) {
        if (at_ >= bytes_.size()) return false;
        size_t end = bytes_.find('\n', at_);
        whole = end != std::string_view::npos && end > at_ && bytes_[end - 1] == '\r';
        if (end == std::string_view::npos) end = bytes_.size();
        line = bytes_.substr(at_, whole ? end - 1 - at_ : end - at_);
        at_ = end + 1;
        return true;
    }
    size_t left() const { return at_ < bytes_.size() ? bytes_.size() - at_ : 0; }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at <= line.size()) {
        const size_t end = std::min(line.find(' ', at), line.size());
        parts.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

std::string headerText(const GroupPlace& place, int32_t waiting) {
    return "group " + std::string(1, "0123456789ABCDEF"[place.slot & 15]) + " " + std::to_string(place.entries) + " " +
           std::to_string(place.last) + " " + Hex16(place.lastFingerprint) + " " + std::to_string(waiting);
}

// One record from its header line on; none when it does not check. The lines after
// the header are read only as far as the record claims them.
std::optional<GroupPlace> readRecord(std::string_view header, Lines& lines) {
    const std::vector<std::string_view> parts = splitSpaces(header);
    if (parts.size() != 7 || parts[0] != "group" || parts[1].size() != 1) return std::nullopt;
    GroupPlace place;
    const char slot = parts[1][0];
    if (slot >= '0' && slot <= '9')
        place.slot = slot - '0';
    else if (slot >= 'A' && slot <= 'F')
        place.slot = slot - 'A' + 10;
    else
        return std::nullopt;
    int32_t waiting = -1;
    uint64_t check = 0;
    if (!readNumber(parts[2], 0, place.entries) || !readNumber(parts[3], -1, place.last) ||
        !ReadHex16(parts[4], place.lastFingerprint) || !readNumber(parts[5], -1, waiting) ||
        !ReadHex16(parts[6], check))
        return std::nullopt;
    if (place.last >= place.entries || waiting > place.entries) return std::nullopt;
    uint64_t hash = Fnv(kFnvStart, header.substr(0, header.size() - parts[6].size() - 1));
    place.hasRound = waiting >= 0;
    if (place.hasRound) {
        const size_t count = static_cast<size_t>(place.entries);
        const size_t width = kFingerprintDigits + rankDigits(waiting);
        // A count that the bytes left cannot hold is refused before anything is made for it.
        if (count > lines.left() / width) return std::nullopt;
        place.prints.resize(count);
        place.waiting.assign(static_cast<size_t>(waiting), -1);
        for (size_t first = 0; first < count; first += kEntriesPerLine) {
            const size_t inLine = std::min(kEntriesPerLine, count - first);
            std::string_view line;
            bool whole = false;
            if (!lines.next(line, whole) || !whole || line.size() != inLine * width) return std::nullopt;
            hash = Fnv(Fnv(hash, line), "\n");
            for (size_t i = 0; i < inLine; ++i) {
                const std::string_view entry = line.substr(i * width, width);
                uint64_t rank = 0;
                if (!readDigits(entry.substr(0, kFingerprintDigits), place.prints[first + i]) ||
                    !readDigits(entry.substr(kFingerprintDigits), rank) || rank > static_cast<uint64_t>(waiting))
                    return std::nullopt;
                if (rank == 0) continue;
                int32_t& slotOfRank = place.waiting[rank - 1];
                if (slotOfRank >= 0) return std::nullopt;  // two entries of one rank
                slotOfRank = static_cast<int32_t>(first + i);
            }
        }
        for (const int32_t entry : place.waiting)
            if (entry < 0) return std::nullopt;  // a rank that no entry has
        if (place.last >= 0 && place.prints[static_cast<size_t>(place.last)] != place.lastFingerprint)
            return std::nullopt;
    }
    if (hash != check) return std::nullopt;
    return place;
}

}  // namespace

std::string PositionFilePath(const std::string& basePath) { return UpperCase(basePath + ".POS"); }

GroupPlaces ParsePositions(const std::string& bytes) {
    GroupPlaces places;
    Lines lines(bytes);
    std::string_view line;
    bool whole = false;
    if (!lines.next(line, whole) || !whole || line != kPositionFileFirstLine) return places;
    while (lines.next(line, whole)) {
        if (!whole || line.substr(0, 6) != "group ") continue;
        std::optional<GroupPlace> place = readRecord(line, lines);
        if (place && places.count(place->slot) == 0) places.emplace(place->slot, std::move(*place));
    }
    return places;
}

std::string FormatPositions(const GroupPlaces& places) {
    std::string out = std::string(kPositionFileFirstLine) + "\r\n";
    for (const auto& [slot, place] : places) {
        const int32_t waiting = place.hasRound ? static_cast<int32_t>(place.waiting.size()) : -1;
        const std::string header = headerText(place, waiting);
        uint64_t hash = Fnv(kFnvStart, header);
        if (!place.hasRound) {
            out += header + " " + Hex16(hash) + "\r\n";
            continue;
        }
        std::vector<uint64_t> ranks(place.prints.size(), 0);
        for (size_t k = 0; k < place.waiting.size(); ++k) ranks[static_cast<size_t>(place.waiting[k])] = k + 1;
        const size_t digits = rankDigits(waiting);
        std::string data;
        data.reserve(place.prints.size() * (kFingerprintDigits + digits) + place.prints.size() / kEntriesPerLine * 2 +
                     2);
        for (size_t first = 0; first < place.prints.size(); first += kEntriesPerLine) {
            const size_t lineStart = data.size();
            for (size_t i = first; i < std::min(first + kEntriesPerLine, place.prints.size()); ++i) {
                appendDigits(data, place.prints[i], kFingerprintDigits);
                appendDigits(data, ranks[i], digits);
            }
            hash = Fnv(Fnv(hash, std::string_view(data).substr(lineStart)), "\n");
            data += "\r\n";
        }
        out += header + " " + Hex16(hash) + "\r\n";
        out += data;
    }
    return out;
}

GroupPlaces ReadPositionFile(const std::string& path) {
    files::ReadingFile file(path);
    if (file.openError() != 0 || file.readToEnd() != 0) return {};
    return ParsePositions(file.bytes());
}

void WritePositionFile(const std::string& path, const GroupPlaces& places) {
    files::writeAllReplacing(path, FormatPositions(places));
}

}  // namespace store
