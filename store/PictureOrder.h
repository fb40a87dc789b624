// The order in which the slideshow takes the pictures of its list ("Show"/"Order"),
// and the place a full-screen run leaves for the next one: list order from the first
// picture, list order after the last picture shown, or shuffled rounds in which every
// entry comes once before any comes again. Plain code over entry indexes, no files.
#pragma once

#include "base/Classes.h"

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace store {

enum OrderMode {
    omFromFirst = 0,  // list order, from the first picture at every start
    omContinue = 1,   // list order, from the picture after the last one shown before
    omShuffled = 2    // shuffled rounds without repeats, kept across runs
};

// Any stored value other than 1 and 2 is the first mode.
OrderMode OrderModeOf(int32_t stored);

// A path's fingerprint: the 64-bit FNV-1a hash of its bytes. Entries are recognised by
// it when the list has changed between runs.
uint64_t PathFingerprint(const std::string& path);
std::vector<uint64_t> PathFingerprints(const TStringList& list);

// Where a group's slideshow got to, as the positions file keeps it. Entries are
// 0-based indexes into the list as it was when the place was taken.
struct GroupPlace {
    int slot = 0;                  // the group file's slot: a rename keeps it
    int32_t entries = 0;           // the list's length then
    int32_t last = -1;             // the entry shown last; -1 for none
    uint64_t lastFingerprint = 0;  // its path's fingerprint
    bool hasRound = false;         // whether a shuffled round is kept
    std::vector<uint64_t> prints;  // with a round: every entry's fingerprint, in list order
    std::vector<int32_t> waiting;  // with a round: the entries still to come in it, in order

    bool operator==(const GroupPlace& other) const;
};

// Shuffled rounds over `count` entries: each round a random order of every entry,
// whose first is never the entry shown just before it (unless there is only one).
// The current round may be the rest of a round kept from an earlier run.
class ShuffledRounds {
public:
    // `waiting` is the rest of the current round (empty: a new round comes first),
    // `lastShown` the entry shown before it, -1 for none.
    ShuffledRounds(int count, int lastShown, std::vector<int32_t> waiting, uint64_t seed);

    int Count() const { return count_; }
    // The entry `steps` pictures after the next one (0: the next), dealing rounds as
    // they are needed. The count must not be 0.
    int EntryAhead(int steps);
    // The next `steps` entries are used up.
    void Advance(int steps);
    int LastShown() const { return last_; }
    // The entries still to come in the current round, in order.
    std::vector<int32_t> Waiting() const;

private:
    void dealRound();
    uint32_t below(uint32_t bound);

    int count_;
    int last_;
    std::deque<std::vector<int32_t>> rounds_;  // the current round, then rounds dealt ahead
    size_t next_ = 0;                          // the next entry's place in rounds_.front()
    std::mt19937_64 random_;
};

// A seed for the product's shuffles, different at every call.
uint64_t FreshSeed();

// The 1-based position a run in list order continues at: after the first entry at or
// after the last one shown (wrapping round) whose path is the one shown last; 1 when
// there is no place or its path has left the list.
int ContinuePosition(const TStringList& list, const GroupPlace* place);

// The shuffled rounds of a run, resumed from a kept place: the entries still waiting
// that are still in the list keep their order, entries added since are mixed in among
// them at random places, removed ones are dropped; entries already shown in the round
// stay shown. Equal paths are told apart by their rank among equals. Without a place,
// or without a round in it, the run starts a new round.
ShuffledRounds ResumeShuffle(const TStringList& list, const GroupPlace* place, uint64_t seed);

// The list changes under a running show (a folder entry listed afresh). In list
// order: the 1-based position in the new list that follows the picture shown last
// (the entry before `nextPosition` in the old list), found by its path; when that
// picture has gone, the first of the old list's following entries that is still
// there; 1 when none is.
int RelistPosition(const TStringList& before, int nextPosition, const TStringList& now);
// Shuffled: the current round goes on over the new list. The entries still waiting
// keep their order, new entries are dealt in among them, removed ones are dropped,
// so every picture still comes once in the round (see ResumeShuffle).
ShuffledRounds RelistShuffle(const TStringList& before, const ShuffledRounds& rounds, const TStringList& now,
                             uint64_t seed);

// The place a run leaves: in list order, the entry before the next position
// (1-based); shuffled, the rounds' last entry and the rest of the current round.
GroupPlace ListPlace(const TStringList& list, int slot, int nextPosition);
GroupPlace ShuffledPlace(const TStringList& list, int slot, const ShuffledRounds& rounds);

}  // namespace store
