// The portable parts of listing a folder tree: the order of names, and the walk
// through the folders that the platform's file reads one by one.
#include "util/FolderListing.h"

#include "util/FolderEntries.h"

#include <algorithm>
#include <cstdint>

namespace folders {

namespace {

// The next code point of UTF-8 text at `at`, which moves past it; a stray byte
// stands for itself.
uint32_t nextCodePoint(std::string_view text, size_t& at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const uint32_t lead = byte(at);
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + length > text.size()) length = 1;
    uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            length = 1;
            point = lead;
            break;
        }
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    at += length;
    return point;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Weighed only when the names are otherwise equal (Windows' word sort).
bool isLateWeighed(uint32_t c) { return c == '-' || c == '\''; }

constexpr uint32_t kKatakanaFirst = 0x30A1, kKatakanaLast = 0x30F6, kKanaShift = 0x60;

// The weight of one character that is not a digit: punctuation and blanks first
// (digits come after them), then letters without case, then everything else by code
// point, katakana with the hiragana of the same sound.
uint64_t weightOf(uint32_t c) {
    if (c < 0x80) {
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c >= 'a' && c <= 'z') return 0x200 + c;
        return c;  // below digits (0x100) and letters
    }
    if (c >= kKatakanaFirst && c <= kKatakanaLast) c -= kKanaShift;
    return 0x1000 + uint64_t{c};
}
constexpr uint64_t kDigitWeight = 0x100;

// What tells equal names apart, in order of importance, once everything else is equal.
struct Ties {
    int lateWeighed = 0;  // fewer "-" and "'" first
    int kana = 0;         // at the first kana that differs in type: katakana first
    int zeros = 0;        // at the first number that differs in leading zeros: more first
};

// The first level: -1, 0 or 1; fills the ties of a and b against each other.
int comparePrimary(std::string_view a, std::string_view b, Ties& ties) {
    size_t i = 0, j = 0;
    int lateA = 0, lateB = 0;
    for (;;) {
        // Characters weighed late are passed over at this level.
        while (i < a.size() && isLateWeighed(static_cast<unsigned char>(a[i]))) {
            ++i;
            ++lateA;
        }
        while (j < b.size() && isLateWeighed(static_cast<unsigned char>(b[j]))) {
            ++j;
            ++lateB;
        }
        if (i == a.size() || j == b.size()) break;
        // Plain ASCII, the usual case, needs no decoding.
        const unsigned char byteA = static_cast<unsigned char>(a[i]), byteB = static_cast<unsigned char>(b[j]);
        if (byteA < 0x80 && byteB < 0x80 && !isDigit(a[i]) && !isDigit(b[j])) {
            const uint64_t wa = weightOf(byteA), wb = weightOf(byteB);
            if (wa != wb) return wa < wb ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            size_t startA = i, startB = j;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            const std::string_view numberA = a.substr(startA, endA - startA), numberB = b.substr(startB, endB - startB);
            if (numberA.size() != numberB.size()) return numberA.size() < numberB.size() ? -1 : 1;
            if (const int order = numberA.compare(numberB); order != 0) return order < 0 ? -1 : 1;
            if (ties.zeros == 0 && startA - i != startB - j) ties.zeros = startA - i > startB - j ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const uint32_t ca = nextCodePoint(a, i), cb = nextCodePoint(b, j);
        const uint64_t wa = isDigit(static_cast<char>(ca)) && ca < 0x80 ? kDigitWeight : weightOf(ca);
        const uint64_t wb = isDigit(static_cast<char>(cb)) && cb < 0x80 ? kDigitWeight : weightOf(cb);
        if (wa != wb) return wa < wb ? -1 : 1;
        const bool kataA = ca >= kKatakanaFirst && ca <= kKatakanaLast;
        const bool kataB = cb >= kKatakanaFirst && cb <= kKatakanaLast;
        if (ties.kana == 0 && kataA != kataB) ties.kana = kataA ? -1 : 1;
    }
    const bool moreA = i < a.size(), moreB = j < b.size();
    if (moreA != moreB) return moreA ? 1 : -1;
    if (lateA != lateB) ties.lateWeighed = lateA < lateB ? -1 : 1;
    return 0;
}

}  // namespace

char PathDelimiter() {
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

int ComparePortableNames(std::string_view a, std::string_view b) {
    Ties ties;
    if (const int order = comparePrimary(a, b, ties); order != 0) return order;
    if (ties.lateWeighed != 0) return ties.lateWeighed;
    if (ties.kana != 0) return ties.kana;
    if (ties.zeros != 0) return ties.zeros;
    const int bytes = a.compare(b);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

bool PathBefore(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    for (;;) {
        const size_t endA = std::min(a.find_first_of("\\/", i), a.size());
        const size_t endB = std::min(b.find_first_of("\\/", j), b.size());
        if (const int order = CompareNames(a.substr(i, endA - i), b.substr(j, endB - j)); order != 0) return order < 0;
        const bool lastA = endA == a.size(), lastB = endB == b.size();
        if (lastA || lastB) return lastA && !lastB;
        i = endA + 1;
        j = endB + 1;
    }
}

namespace {

void listFolder(const std::string& folder, const NameFilter& keep, const std::atomic<bool>& stop, TreeListing& listing,
                const ListingProgress& progress) {
    std::vector<FolderEntry> entries;
    if (!ReadFolderEntries(folder, entries)) {
        listing.unreadFolders.push_back(folder);
        return;
    }
    for (const FolderEntry& entry : entries) {
        if (stop.load(std::memory_order_relaxed)) return;
        if (!entry.folder) {
            if (keep(entry.name)) listing.paths.push_back(folder + PathDelimiter() + entry.name);
        } else {
            listFolder(folder + PathDelimiter() + entry.name, keep, stop, listing, progress);
        }
    }
    // What is listed so far is the start of the whole listing, in its order.
    if (progress) progress(listing);
}

}  // namespace

bool ListTree(const std::string& folder, const NameFilter& keep, const std::atomic<bool>& stop, TreeListing& listing,
              const ListingProgress& progress) {
    std::string root = folder;
#ifdef _WIN32
    // "C:\" lists as "C:"; a share "\\server\photos\" as "\\server\photos".
    while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
#else
    while (root.size() > 1 && root.back() == '/') root.pop_back();
#endif
    listFolder(root, keep, stop, listing, progress);
    if (!listing.unreadFolders.empty() && listing.unreadFolders.front() == root) return false;
    return !stop.load();
}

bool EntersFolderNamed(std::string_view name) { return !name.empty() && name[0] != '.' && name[0] != '@'; }

bool EntersFolder(uint32_t attributes, uint32_t reparseTag, std::string_view name) {
    constexpr uint32_t kHidden = 0x2, kSystem = 0x4, kReparsePoint = 0x400, kNameSurrogate = 0x20000000;
    if ((attributes & (kHidden | kSystem)) != 0) return false;
    if ((attributes & kReparsePoint) != 0 && (reparseTag & kNameSurrogate) != 0) return false;
    return EntersFolderNamed(name);
}

}  // namespace folders
