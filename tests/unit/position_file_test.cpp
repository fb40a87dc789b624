// The positions file: its text, its round trip, and the damaged, foreign and later
// forms that must serve nothing instead of a wrong place.
#include "base/Files.h"
#include "base/SysUtils.h"
#include "store/PositionFile.h"
#include "store/PositionWriter.h"
#include "tests/unit/StoreTestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>

#ifndef _WIN32
#include <sys/resource.h>
#include <csignal>
#endif

namespace {

store::GroupPlace shuffledPlace(int slot, int entries, int waiting, uint64_t seed) {
    std::mt19937_64 random(seed);
    store::GroupPlace place;
    place.slot = slot;
    place.entries = entries;
    place.hasRound = true;
    for (int i = 0; i < entries; ++i) place.prints.push_back(random());
    std::vector<int32_t> order(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), random);
    place.waiting.assign(order.begin(), order.begin() + waiting);
    if (waiting < entries) {
        place.last = order[static_cast<size_t>(waiting)];
        place.lastFingerprint = place.prints[static_cast<size_t>(place.last)];
    }
    return place;
}

store::GroupPlace listPlace(int slot, int entries, int last, uint64_t print) {
    store::GroupPlace place;
    place.slot = slot;
    place.entries = entries;
    place.last = last;
    place.lastFingerprint = print;
    return place;
}

// Three groups: one in list order, two shuffled (one with nothing shown yet).
store::GroupPlaces sample() {
    return {{0, listPlace(0, 5, 3, 0xFEDCBA9876543210ull)},
            {3, shuffledPlace(3, 130, 77, 1)},
            {15, shuffledPlace(15, 4, 4, 2)}};
}

TEST(PositionFile, NamedBesideTheSettingsFileUpperCased) {
    EXPECT_EQ(store::PositionFilePath("C:\\Program Files\\Tolvex\\Tolvex"), "C:\\PROGRAM FILES\\TOLVEX\\TOLVEX.POS");
}

TEST(PositionFile, TextHoldsAVersionLineAndOneRecordPerGroup) {
    const store::GroupPlaces places = sample();
    const std::string text = store::FormatPositions(places);
    EXPECT_EQ(text.substr(0, 20), "Tolvex positions 1\r\n");
    EXPECT_EQ(text.find("group 0 5 3 FEDCBA9876543210 -1 "), 20u);
    char print[17];
    std::snprintf(print, sizeof print, "%016llX", static_cast<unsigned long long>(places.at(3).lastFingerprint));
    const size_t three = text.find("\r\ngroup 3 130 " + std::to_string(places.at(3).last) + " " + print + " 77 ");
    ASSERT_NE(three, std::string::npos);
    // 130 entries of 11 + 2 digits: lines of 64, 64 and 2 entries after the header.
    const size_t data = text.find("\r\n", three + 2) + 2;
    EXPECT_EQ(text.substr(data + 64 * 13, 2), "\r\n");
    EXPECT_EQ(text.substr(data + 2 * (64 * 13 + 2) + 2 * 13, 9), "\r\ngroup F");
    EXPECT_NE(text.find("\r\ngroup F 4 -1 0000000000000000 4 "), std::string::npos);
    for (const char c : text) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
}

TEST(PositionFile, RoundTripsEveryKindOfPlace) {
    // Rank widths change at 64 and 4096 waiting entries.
    store::GroupPlaces places = sample();
    places.emplace(1, shuffledPlace(1, 0, 0, 3));
    places.emplace(2, shuffledPlace(2, 64, 63, 4));
    places.emplace(4, shuffledPlace(4, 65, 64, 5));
    places.emplace(5, shuffledPlace(5, 5000, 4095, 6));
    places.emplace(6, shuffledPlace(6, 5000, 4096, 7));
    places.emplace(7, listPlace(7, 0, -1, 0));
    EXPECT_EQ(store::ParsePositions(store::FormatPositions(places)), places);
}

TEST(PositionFile, ReadsBackWhatWasWrittenAndNothingWithoutAFile) {
    StoreTestFolder folder;
    const std::string path = store::PositionFilePath(folder.basePath());
    EXPECT_TRUE(store::ReadPositionFile(path).empty());
    store::WritePositionFile(path, sample());
    EXPECT_EQ(store::ReadPositionFile(path), sample());
}

#ifndef _WIN32
// Writes beyond `limit` bytes of any file fail (as on a full disk) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = limit;
        set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    bool set() const { return set_; }

private:
    rlimit previous_{};
    void (*previousSignal_)(int) = nullptr;
    bool set_ = false;
};

// A write that ends part-way, after some of the new bytes and before the end: the old
// file stays whole and is read as before; the failure is the file's create error.
TEST(PositionFile, AWriteEndingPartWayLeavesTheOldFileWhole) {
    StoreTestFolder folder;
    const std::string path = store::PositionFilePath(folder.basePath());
    const store::GroupPlaces old = sample();
    store::WritePositionFile(path, old);
    const std::string oldBytes = files::readAll(path);
    const store::GroupPlaces larger{{0, shuffledPlace(0, 20000, 9000, 8)}};
    const size_t largerSize = store::FormatPositions(larger).size();
    ASSERT_GT(largerSize, 4 * oldBytes.size());
    for (const size_t limit : {size_t{1}, oldBytes.size() / 2, oldBytes.size(), largerSize / 2, largerSize - 1}) {
        SCOPED_TRACE("ends after " + std::to_string(limit) + " bytes");
        bool raised = false;
        {
            // Nothing is reported while the limit holds: the report could be cut too.
            FileSizeLimit ending(limit);
            ASSERT_TRUE(ending.set());
            try {
                store::WritePositionFile(path, larger);
            } catch (const EFCreateError&) {
                raised = true;
            }
        }
        EXPECT_TRUE(raised);
        EXPECT_TRUE(files::readAll(path) == oldBytes);
        EXPECT_EQ(store::ReadPositionFile(path), old);
    }
    // The next whole write replaces it.
    store::WritePositionFile(path, larger);
    EXPECT_EQ(store::ReadPositionFile(path), larger);
}
#endif

// The writer's thread writes the places handed over last: at a flush, and at the
// writer's end for places still waiting. A file it cannot write raises nothing.
TEST(PositionWriter, ThePlacesHandedOverLastAreWrittenByFlushOrEnd) {
    StoreTestFolder folder;
    const std::string path = store::PositionFilePath(folder.basePath());
    const store::GroupPlaces first{{0, listPlace(0, 5, 1, 11)}};
    const store::GroupPlaces second = sample();
    const store::GroupPlaces third{{2, shuffledPlace(2, 300, 100, 3)}};
    {
        store::PositionWriter writer(path);
        writer.Write(first);
        writer.Flush();
        EXPECT_EQ(store::ReadPositionFile(path), first);
        writer.Write(third);
        writer.Write(second);
    }
    EXPECT_EQ(store::ReadPositionFile(path), second);

    const std::string unwritable = folder.basePath() + "-missing-folder/TOLVEX.POS";
    {
        store::PositionWriter writer(unwritable);
        writer.Write(second);
        writer.Flush();
    }
    EXPECT_FALSE(files::fileExists(unwritable));
}

// A flush that comes while the places are being made and written waits for that
// write: afterwards the file holds them.
TEST(PositionWriter, FlushWaitsForTheWriteUnderWay) {
    StoreTestFolder folder;
    const std::string path = store::PositionFilePath(folder.basePath());
    const store::GroupPlaces old{{0, listPlace(0, 5, 1, 11)}}, places = sample();
    store::WritePositionFile(path, old);
    std::mutex mutex;
    std::condition_variable changed;
    bool making = false, flushed = false;
    store::PositionWriter writer(path);
    writer.Write(std::function<store::GroupPlaces()>([&] {
        std::unique_lock<std::mutex> lock(mutex);
        making = true;
        changed.notify_all();
        // Time for a flush that does not wait to come back first; one that waits
        // never does.
        changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return flushed; });
        return places;
    }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return making; }));
    }
    writer.Flush();
    {
        std::lock_guard<std::mutex> lock(mutex);
        flushed = true;
        changed.notify_all();
    }
    EXPECT_EQ(store::ReadPositionFile(path), places);
}

// Places handed over one after another while the writer's thread takes and writes
// them: none is torn, the last is what the file holds. (Under the thread sanitizer
// this also checks that the hand-over and the writer's thread share nothing unlocked.)
TEST(PositionWriter, PlacesHandedOverWhileWritingEndWithTheLast) {
    StoreTestFolder folder;
    const std::string path = store::PositionFilePath(folder.basePath());
    store::PositionWriter writer(path);
    store::GroupPlaces last;
    for (int i = 0; i < 300; ++i) {
        last = {{i % 16, listPlace(i % 16, 1000, i, static_cast<uint64_t>(i) * 7919)}};
        if (i % 2)
            writer.Write(last);
        else
            writer.Write(std::function<store::GroupPlaces()>([last] { return last; }));
        if (i % 100 == 99) {
            writer.Flush();
            EXPECT_EQ(store::ReadPositionFile(path), last) << i;
        }
    }
    writer.Flush();
    EXPECT_EQ(store::ReadPositionFile(path), last);
}

// Whatever bytes a file holds, every place read from it is one that was written.
void expectOnlyWrittenPlaces(const std::string& bytes, const store::GroupPlaces& written, const std::string& what) {
    for (const auto& [slot, place] : store::ParsePositions(bytes)) {
        ASSERT_EQ(written.count(slot), 1u) << what;
        EXPECT_EQ(place, written.at(slot)) << what;
    }
}

TEST(PositionFileDamage, EmptyForeignAndLaterFilesServeNothing) {
    const std::string body = store::FormatPositions(sample()).substr(20);
    const std::string cases[] = {"",
                                 "\r\n",
                                 "Tolvex positions 2\r\n" + body,
                                 "Tolvex positions 10\r\n" + body,
                                 "Tolvex positions 1\n" + body,
                                 "[Time]\r\nCount=20\r\n",
                                 "tolvex positions 1\r\n" + body,
                                 "\xEF\xBB\xBFTolvex positions 1\r\n" + body};
    for (const std::string& bytes : cases) EXPECT_TRUE(store::ParsePositions(bytes).empty()) << bytes.substr(0, 30);
}

TEST(PositionFileDamage, ATruncatedFileKeepsOnlyTheRecordsItStillHoldsWhole) {
    const store::GroupPlaces written = sample();
    const std::string text = store::FormatPositions(written);
    size_t whole = 0;
    for (size_t size = 0; size <= text.size(); ++size) {
        const store::GroupPlaces read = store::ParsePositions(text.substr(0, size));
        expectOnlyWrittenPlaces(text.substr(0, size), written, "cut at " + std::to_string(size));
        if (read.size() == written.size()) ++whole;
    }
    // Only the whole file: without its last CR LF the last line is not whole.
    EXPECT_EQ(whole, 1u);
}

TEST(PositionFileDamage, AChangedByteLosesTheRecordItFallsIn) {
    const store::GroupPlaces written = sample();
    const std::string text = store::FormatPositions(written);
    std::mt19937 random(5);
    for (size_t at = 20; at < text.size(); ++at) {
        std::string bytes = text;
        bytes[at] = static_cast<char>(bytes[at] ^ (1 + random() % 255));
        const store::GroupPlaces read = store::ParsePositions(bytes);
        expectOnlyWrittenPlaces(bytes, written, "byte " + std::to_string(at));
        EXPECT_LT(read.size(), written.size()) << "byte " << at;
    }
}

// A record as the program writes it: the header, its check over the header and the
// data lines, then the data lines.
std::string checkedRecord(const std::string& header, const std::vector<std::string>& lines) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](const std::string& bytes) {
        for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    };
    add(header);
    for (const std::string& line : lines) add(line + "\n");
    char check[17];
    std::snprintf(check, sizeof check, "%016llX", static_cast<unsigned long long>(hash));
    std::string record = header + " " + check + "\r\n";
    for (const std::string& line : lines) record += line + "\r\n";
    return record;
}

TEST(PositionFileDamage, CheckedRecordsAreWhatTheProgramWrites) {
    store::GroupPlace place;
    place.slot = 2;
    place.entries = 2;
    place.hasRound = true;
    place.prints = {0, 1};
    place.waiting = {0};
    EXPECT_EQ(
        store::FormatPositions({{2, place}}),
        "Tolvex positions 1\r\n" + checkedRecord("group 2 2 -1 0000000000000000 1", {"AAAAAAAAAAABAAAAAAAAAABA"}));
}

// Records that check but claim what they cannot hold: more entries than the file has
// bytes for (refused before anything is made for them), numbers out of range.
TEST(PositionFileDamage, HugeCountsAndNumbersOutOfRangeAreRefused) {
    const std::string first = "Tolvex positions 1\r\n";
    const std::string line = "AAAAAAAAAAAAAA";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"group 1 2147483647 -1 0000000000000000 2147483647", {line}},
        {"group 1 2147483647 -1 0000000000000000 0", {"AAAAAAAAAAAA"}},
        {"group 1 2147483648 -1 0000000000000000 -1", {}},
        {"group 1 99999999999999999999 -1 0000000000000000 -1", {}},
        {"group 1 5 7 0000000000000000 -1", {}},
        {"group 1 5 5 0000000000000000 -1", {}},
        {"group 1 1 -2 0000000000000000 -1", {}},
        {"group 1 1 -1 0000000000000000 2", {"AAAAAAAAAAAA"}},
        {"group 1 -5 -1 0000000000000000 -1", {}},
        {"group 1 05 -1 0000000000000000 -1", {}},
        {"group G 5 -1 0000000000000000 -1", {}},
        {"group 1 1 -1 0000000000000000 0", {"_AAAAAAAAAAA"}},  // a fingerprint of 66 bits
    };
    for (const auto& [header, lines] : cases)
        EXPECT_TRUE(store::ParsePositions(first + checkedRecord(header, lines)).empty()) << header;
    // The same forms within range are read.
    EXPECT_EQ(store::ParsePositions(first + checkedRecord("group 1 5 4 0000000000000000 -1", {})).size(), 1u);
    EXPECT_EQ(store::ParsePositions(first + checkedRecord("group 1 1 -1 0000000000000000 0", {"PAAAAAAAAAAA"})).size(),
              1u);
}

TEST(PositionFileDamage, ARecordWithRepeatedOrMissingRanksIsRefused) {
    // Two entries, one waiting: ranks B (1) and A (0) are right; B twice, or none, are not.
    const std::string print = "AAAAAAAAAAA";
    for (const auto& [ranks, valid] :
         std::vector<std::pair<std::string, bool>>{{"BA", true}, {"AB", true}, {"BB", false}, {"AA", false}}) {
        const std::string text =
            "Tolvex positions 1\r\n" +
            checkedRecord("group 2 2 -1 0000000000000000 1", {print + ranks.substr(0, 1) + print + ranks.substr(1, 1)});
        EXPECT_EQ(store::ParsePositions(text).size(), valid ? 1u : 0u) << ranks;
    }
}

// A round's entry shown last has the fingerprint its header names: a record that
// checks but names another (a file written wrongly, or edited) serves nothing.
TEST(PositionFileDamage, ARecordWhoseLastShownFingerprintIsNotItsEntrysIsRefused) {
    const store::GroupPlace written = shuffledPlace(4, 9, 5, 12);
    ASSERT_GE(written.last, 0);
    const uint64_t own = written.lastFingerprint;
    const struct {
        const char* what;
        uint64_t fingerprint;
        bool served;
    } cases[] = {
        {"its entry's own", own, true},
        {"another entry's", written.prints[static_cast<size_t>((written.last + 1) % 9)], false},
        {"one bit apart", own ^ 1, false},
        {"none", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store::GroupPlace place = written;
        place.lastFingerprint = c.fingerprint;
        // Formatted whole: the record's check is right over what it says.
        const store::GroupPlaces read = store::ParsePositions(store::FormatPositions({{4, place}}));
        if (c.served) {
            ASSERT_EQ(read.size(), 1u);
            EXPECT_EQ(read.at(4), place);
        } else {
            EXPECT_TRUE(read.empty());
        }
    }
}

TEST(PositionFileDamage, RandomBytesServeNothing) {
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i) {
        std::string bytes(random() % 400, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        if (i % 2) bytes = "Tolvex positions 1\r\n" + bytes;
        EXPECT_TRUE(store::ParsePositions(bytes).empty()) << i;
    }
    // Random digits under a header that checks: ranks out of range, repeated or missing.
    const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (int i = 0; i < 300; ++i) {
        std::string line;
        for (int entry = 0; entry < 40; ++entry) {
            for (int d = 0; d < 11; ++d) line += digits[random() % 16];  // fingerprints within 64 bits
            line += digits[random() % 64];                               // one digit of rank for 40 waiting
        }
        const std::string text = "Tolvex positions 1\r\n" + checkedRecord("group 1 40 -1 0000000000000000 40", {line});
        EXPECT_TRUE(store::ParsePositions(text).empty()) << i;
    }
}

}  // namespace
