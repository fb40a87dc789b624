#include "store/PictureOrder.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace store {

OrderMode OrderModeOf(int32_t stored) {
    if (stored == omContinue) return omContinue;
    if (stored == omShuffled) return omShuffled;
    return omFromFirst;
}

uint64_t PathFingerprint(const std::string& path) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::vector<uint64_t> PathFingerprints(const TStringList& list) {
    std::vector<uint64_t> prints;
    prints.reserve(list.Items().size());
    for (const std::string& path : list.Items()) prints.push_back(PathFingerprint(path));
    return prints;
}

bool GroupPlace::operator==(const GroupPlace& other) const {
    return slot == other.slot && entries == other.entries && last == other.last &&
           lastFingerprint == other.lastFingerprint && hasRound == other.hasRound && prints == other.prints &&
           waiting == other.waiting;
}

ShuffledRounds::ShuffledRounds(int count, int lastShown, std::vector<int32_t> waiting, uint64_t seed)
    : count_(std::max(count, 0)), last_(lastShown >= 0 && lastShown < count ? lastShown : -1), random_(seed) {
    if (!waiting.empty()) rounds_.push_back(std::move(waiting));
}

uint32_t ShuffledRounds::below(uint32_t bound) {
    return std::uniform_int_distribution<uint32_t>(0, bound - 1)(random_);
}

void ShuffledRounds::dealRound() {
    std::vector<int32_t> round(static_cast<size_t>(count_));
    for (int i = 0; i < count_; ++i) round[static_cast<size_t>(i)] = i;
    for (size_t i = round.size(); i > 1; --i) std::swap(round[i - 1], round[below(static_cast<uint32_t>(i))]);
    // The picture just shown does not open the next round: it goes to a random later place.
    const int before = rounds_.empty() ? last_ : rounds_.back().back();
    if (count_ > 1 && round.front() == before)
        std::swap(round.front(), round[1 + below(static_cast<uint32_t>(count_ - 1))]);
    rounds_.push_back(std::move(round));
}

int ShuffledRounds::EntryAhead(int steps) {
    size_t at = next_ + static_cast<size_t>(std::max(steps, 0));
    for (size_t r = 0;; ++r) {
        if (r == rounds_.size()) dealRound();
        if (at < rounds_[r].size()) return rounds_[r][at];
        at -= rounds_[r].size();
    }
}

void ShuffledRounds::Advance(int steps) {
    for (int step = 0; step < steps; ++step) {
        last_ = EntryAhead(0);
        if (++next_ >= rounds_.front().size()) {
            rounds_.pop_front();
            next_ = 0;
        }
    }
}

std::vector<int32_t> ShuffledRounds::Waiting() const {
    if (rounds_.empty()) return {};
    return std::vector<int32_t>(rounds_.front().begin() + static_cast<std::ptrdiff_t>(next_), rounds_.front().end());
}

uint64_t FreshSeed() {
    std::random_device device;
    const uint64_t clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (static_cast<uint64_t>(device()) << 32 ^ device()) ^ clock;
}

namespace {

// The entry shown last, found again: the first entry at or after its old place
// (wrapping round) with its path; -1 when there is none.
int findLastShown(const TStringList& list, const GroupPlace* place) {
    const int count = list.Count();
    if (!place || count == 0 || place->last < 0) return -1;
    const int start = place->last < count ? place->last : 0;
    for (int i = 0; i < count; ++i) {
        const int entry = (start + i) % count;
        if (PathFingerprint(list[entry]) == place->lastFingerprint) return entry;
    }
    return -1;
}

}  // namespace

int ContinuePosition(const TStringList& list, const GroupPlace* place) {
    const int last = findLastShown(list, place);
    return last < 0 ? 1 : (last + 1) % list.Count() + 1;
}

namespace {

// For each entry of the old list, its entry in the new one or -1: the k-th entry of a
// fingerprint in the old list is the k-th entry of that fingerprint in the new list.
std::vector<int32_t> matchEntries(const std::vector<uint64_t>& before, const std::vector<uint64_t>& now) {
    std::vector<int32_t> match(before.size(), -1);
    if (before == now) {
        for (size_t i = 0; i < match.size(); ++i) match[i] = static_cast<int32_t>(i);
        return match;
    }
    using Keyed = std::pair<uint64_t, int32_t>;
    auto sorted = [](const std::vector<uint64_t>& prints) {
        std::vector<Keyed> keyed(prints.size());
        for (size_t i = 0; i < prints.size(); ++i) keyed[i] = {prints[i], static_cast<int32_t>(i)};
        std::sort(keyed.begin(), keyed.end());
        return keyed;
    };
    const std::vector<Keyed> old = sorted(before), current = sorted(now);
    for (size_t o = 0, c = 0; o < old.size() && c < current.size();) {
        if (old[o].first < current[c].first) {
            ++o;
        } else if (current[c].first < old[o].first) {
            ++c;
        } else {
            match[static_cast<size_t>(old[o].second)] = current[c].second;
            ++o;
            ++c;
        }
    }
    return match;
}

}  // namespace

ShuffledRounds ResumeShuffle(const TStringList& list, const GroupPlace* place, uint64_t seed) {
    const int count = list.Count();
    // A place kept in list order still says which picture was shown last.
    if (!place || !place->hasRound) return ShuffledRounds(count, findLastShown(list, place), {}, seed);
    const std::vector<int32_t> match = matchEntries(place->prints, PathFingerprints(list));
    std::vector<int32_t> waiting;
    waiting.reserve(place->waiting.size());
    for (const int32_t old : place->waiting)
        if (old >= 0 && static_cast<size_t>(old) < match.size() && match[static_cast<size_t>(old)] >= 0)
            waiting.push_back(match[static_cast<size_t>(old)]);
    std::vector<bool> known(static_cast<size_t>(count), false);
    for (const int32_t entry : match)
        if (entry >= 0) known[static_cast<size_t>(entry)] = true;
    std::vector<int32_t> added;
    for (int entry = 0; entry < count; ++entry)
        if (!known[static_cast<size_t>(entry)]) added.push_back(entry);
    const int32_t last = place->last >= 0 && static_cast<size_t>(place->last) < match.size()
                             ? match[static_cast<size_t>(place->last)]
                             : -1;
    if (!added.empty()) {
        // The added entries in a random order, dealt in among the waiting ones so that
        // every interleaving is as likely: each place takes a waiting entry with the
        // odds of the waiting entries left.
        std::mt19937_64 random(seed ^ 0x9E3779B97F4A7C15ull);
        std::shuffle(added.begin(), added.end(), random);
        std::vector<int32_t> mixed;
        mixed.reserve(waiting.size() + added.size());
        size_t w = 0, a = 0;
        while (w < waiting.size() || a < added.size()) {
            const size_t left = (waiting.size() - w) + (added.size() - a);
            const bool takeWaiting = std::uniform_int_distribution<size_t>(0, left - 1)(random) < waiting.size() - w;
            mixed.push_back(takeWaiting ? waiting[w++] : added[a++]);
        }
        waiting = std::move(mixed);
    }
    return ShuffledRounds(count, last, std::move(waiting), seed);
}

int RelistPosition(const TStringList& before, int nextPosition, const TStringList& now) {
    const int count = before.Count();
    if (count == 0 || now.Count() == 0) return 1;
    const int next = std::clamp(nextPosition, 1, count) - 1;
    const int last = (next - 1 + count) % count;
    // The entries of the new list by path, each path's entries in order, so that equal
    // paths are told apart by their rank among equals.
    std::vector<std::pair<uint64_t, int32_t>> keyed(static_cast<size_t>(now.Count()));
    for (int i = 0; i < now.Count(); ++i) keyed[static_cast<size_t>(i)] = {PathFingerprint(now[i]), i};
    std::sort(keyed.begin(), keyed.end());
    const auto rankAmongEquals = [&before](int entry) {
        int rank = 0;
        for (int i = 0; i < entry; ++i)
            if (before[i] == before[entry]) ++rank;
        return rank;
    };
    const auto find = [&](int entry) {
        const uint64_t print = PathFingerprint(before[entry]);
        auto at = std::lower_bound(keyed.begin(), keyed.end(), std::make_pair(print, int32_t{-1}));
        int rank = -1;
        for (; at != keyed.end() && at->first == print; ++at) {
            if (now[at->second] != before[entry]) continue;
            if (rank < 0) rank = rankAmongEquals(entry);
            if (rank-- == 0) return static_cast<int>(at->second);
        }
        return -1;
    };
    if (const int found = find(last); found >= 0) return (found + 1) % now.Count() + 1;
    for (int step = 0; step < count; ++step) {
        const int found = find((next + step) % count);
        if (found >= 0) return found + 1;
    }
    return 1;
}

ShuffledRounds RelistShuffle(const TStringList& before, const ShuffledRounds& rounds, const TStringList& now,
                             uint64_t seed) {
    const GroupPlace place = ShuffledPlace(before, 0, rounds);
    return ResumeShuffle(now, &place, seed);
}

GroupPlace ListPlace(const TStringList& list, int slot, int nextPosition) {
    GroupPlace place;
    place.slot = slot;
    place.entries = list.Count();
    if (list.Count() == 0) return place;
    const int next = std::clamp(nextPosition, 1, list.Count());
    place.last = (next - 2 + list.Count()) % list.Count();
    place.lastFingerprint = PathFingerprint(list[place.last]);
    return place;
}

GroupPlace ShuffledPlace(const TStringList& list, int slot, const ShuffledRounds& rounds) {
    GroupPlace place;
    place.slot = slot;
    place.entries = list.Count();
    place.hasRound = true;
    place.prints = PathFingerprints(list);
    place.waiting = rounds.Waiting();
    place.last = rounds.LastShown();
    if (place.last >= 0 && place.last < list.Count())
        place.lastFingerprint = place.prints[static_cast<size_t>(place.last)];
    else
        place.last = -1;
    return place;
}

}  // namespace store
