/*
 * Turns folder listings into checked text records and back, and uses them to replace folder
 * entries in a list of pictures. Writing strips the folder's prefix from each path and reading
 * puts it back, so both sides must hash the same relative text in the same order. Parsing keeps
 * the records that pass their check, and a failed read yields an empty map. Expansion then looks
 * each folder entry up by its exact text, delimiter included, which is why entries should be
 * formed by FolderEntryOf.
 */
#include "store/FolderListings.h"

#include "base/Files.h"
#include "base/SysUtils.h"
#include "store/RecordText.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace store {

namespace {

using record::Fnv;
using record::Hex16;
using record::kFnvStart;
using record::ReadHex16;

// Accepts only the form std::to_string writes: "0" and "120" pass, "" and "007" do not. Nine
// digits at most keep the value at 999,999,999 or less, so the multiplication cannot overflow even
// a 32-bit size_t.
bool readCount(std::string_view text, size_t& value) {
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

// The file's lines, each without its CR LF; a line without its CR LF is damaged.
class Lines {
public:
    // Only a view is kept, so the bytes must outlive this object and the lines it hands out.
    explicit Lines(std::string_view bytes) : bytes_(bytes) {}
    bool next(std::string_view& line) {
        if (at_ >= bytes_.size()) return false;
        const size_t end = bytes_.find('\n', at_);
        // The end == at_ test comes first so that bytes_[end - 1] never reaches before the current
        // line. Damage moves at_ to the end, which makes later calls fail too and leaves left() at
        // 0.
        if (end == std::string_view::npos || end == at_ || bytes_[end - 1] != '\r') {
            at_ = bytes_.size();
            return false;
        }
        // For "ab\r\ncd" the LF is at 3, so the line is the 2 characters from 0 and at_ becomes 4;
        // "cd" then fails.
        line = bytes_.substr(at_, end - 1 - at_);
        at_ = end + 1;
        return true;
    }
    size_t left() const { return bytes_.size() - at_; }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

}  // namespace

std::string FolderListingPath(const std::string& basePath, int slot) {
    // The mask keeps the index within the sixteen digits: slot 10 gives "A", and 16 would wrap to
    // "0".
    return UpperCase(basePath + std::string(1, "0123456789ABCDEF"[slot & 15]) + ".FLD");
}

FolderListings ParseFolderListings(const std::string& bytes) {
    FolderListings listings;
    Lines lines(bytes);
    std::string_view line;
    if (!lines.next(line) || line != kFolderListingFirstLine) return listings;
    while (lines.next(line)) {
        // Passing over other lines lets the loop find the next header after a refused one.
        if (line.substr(0, 7) != "folder ") continue;
        const std::string_view rest = line.substr(7);
        const size_t space = rest.find(' ');
        size_t count = 0;
        uint64_t check = 0;
        if (space == std::string_view::npos || !readCount(rest.substr(0, space), count) ||
            !ReadHex16(rest.substr(space + 1), check))
            continue;
        std::string_view entryLine;
        if (!lines.next(entryLine) || !IsFolderEntry(std::string(entryLine))) continue;
        // Each path takes at least its line end: a count the bytes cannot hold is refused.
        if (count > lines.left() / 2) return listings;
        uint64_t hash = Fnv(Fnv(kFnvStart, entryLine), "\n");
        const std::string entry(entryLine);
        const std::string& prefix = entry;
        std::vector<std::string> paths;
        paths.reserve(count);
        bool whole = true;
        for (size_t i = 0; i < count && whole; ++i) {
            std::string_view path;
            whole = lines.next(path);
            if (!whole) break;
            // The LF hashed after each path keeps line boundaries in the check: "ab", "c" and "a",
            // "bc" differ.
            hash = Fnv(Fnv(hash, path), "\n");
            // One allocation a path: a listing holds 100,000 of them.
            std::string& full = paths.emplace_back();
            full.reserve(prefix.size() + path.size());
            full.append(prefix).append(path);
        }
        if (!whole) return listings;  // cut short: nothing after it can be read
        // The first good record for an entry wins; a later duplicate is dropped.
        if (hash == check && listings.count(entry) == 0) listings.emplace(entry, std::move(paths));
    }
    return listings;
}

std::string FormatFolderListings(const FolderListings& listings) {
    std::string out = std::string(kFolderListingFirstLine) + "\r\n";
    for (const auto& [entry, paths] : listings) {
        const std::string& prefix = entry;
        // The record's body is gathered apart because its header, written first, needs the hash of
        // all its lines.
        std::string data = entry + "\r\n";
        uint64_t hash = Fnv(Fnv(kFnvStart, entry), "\n");
        for (const std::string& path : paths) {
            // Every path of a listing starts with its folder's; the relative part is kept.
            const std::string_view relative = std::string_view(path).substr(prefix.size());
            hash = Fnv(Fnv(hash, relative), "\n");
            data.append(relative);
            data += "\r\n";
        }
        out += "folder " + std::to_string(paths.size()) + " " + Hex16(hash) + "\r\n";
        out += data;
    }
    return out;
}

FolderListings ReadFolderListingFile(const std::string& path) {
    try {
        files::ReadingFile file(path);
        if (file.openError() != 0 || file.readToEnd() != 0) return {};
        return ParseFolderListings(file.bytes());
    } catch (const std::exception&) {
        return {};  // no memory for it: listed again as if new
    }
}

void WriteFolderListingFile(const std::string& path, const FolderListings& listings) {
    files::writeAllReplacing(path, FormatFolderListings(listings));
}

bool IsFolderEntry(const std::string& entry) { return !entry.empty() && (entry.back() == '\\' || entry.back() == '/'); }

std::string FolderEntryOf(const std::string& folder) {
    // An entry that already ends in either delimiter comes back unchanged, so a second call adds
    // nothing.
    if (IsFolderEntry(folder)) return folder;
    // A Windows path (a drive or a share) takes a backslash, a native one its slash.
    const bool windowsPath = folder.find_first_of("\\:") != std::string::npos;
    return folder + (windowsPath ? "\\" : "/");
}

bool HasFolderEntries(const TStringList& entries) {
    for (const std::string& entry : entries.Items())
        if (IsFolderEntry(entry)) return true;
    return false;
}

TStringList ExpandFolderEntries(const TStringList& entries, FolderListings&& listings) {
    TStringList pictures;
    std::vector<std::string> items;
    for (const std::string& entry : entries.Items()) {
        if (!IsFolderEntry(entry)) {
            items.push_back(entry);
            continue;
        }
        const auto listing = listings.find(entry);
        // A folder without a listing contributes nothing, and its entry is left out of the result.
        if (listing == listings.end()) continue;
        // An entry listed twice in the group gives its pictures twice.
        const bool again = std::count(entries.Items().begin(), entries.Items().end(), entry) > 1;
        if (again) {
            items.insert(items.end(), listing->second.begin(), listing->second.end());
        } else {
            items.insert(items.end(), std::make_move_iterator(listing->second.begin()),
                         std::make_move_iterator(listing->second.end()));
        }
    }
    pictures.Assign(std::move(items));
    return pictures;
}

// Copies every path, so the listings stay usable afterwards and repeated entries need no special
// case.
TStringList ExpandFolderEntries(const TStringList& entries, const FolderListings& listings) {
    TStringList pictures;
    for (const std::string& entry : entries.Items()) {
        if (!IsFolderEntry(entry)) {
            pictures.Add(entry);
            continue;
        }
        const auto listing = listings.find(entry);
        if (listing == listings.end()) continue;
        for (const std::string& path : listing->second) pictures.Add(path);
    }
    return pictures;
}

}  // namespace store
