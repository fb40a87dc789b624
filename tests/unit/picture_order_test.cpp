// The order of the pictures: shuffled rounds, the place a run leaves and the next run
// resuming from it, also after the list has changed, through the positions file's text.
#include "store/PictureOrder.h"
#include "store/PositionFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

namespace {

TStringList listOf(const std::vector<std::string>& paths) {
    TStringList list;
    for (const std::string& path : paths) list.Add(path);
    return list;
}

// Paths "p0", "p1", ...
TStringList numbered(int count) {
    TStringList list;
    for (int i = 0; i < count; ++i) list.Add("C:\\写真\\p" + std::to_string(i) + ".jpg");
    return list;
}

bool isPermutation(std::vector<int> entries, int count) {
    std::sort(entries.begin(), entries.end());
    std::vector<int> all(static_cast<size_t>(count));
    std::iota(all.begin(), all.end(), 0);
    return entries == all;
}

// A place as the next run finds it: through the file's text.
store::GroupPlace throughFile(const store::GroupPlace& place) {
    const store::GroupPlaces read = store::ParsePositions(store::FormatPositions({{place.slot, place}}));
    EXPECT_EQ(read.size(), 1u);
    return read.empty() ? store::GroupPlace{} : read.begin()->second;
}

TEST(OrderMode, StoredValuesOtherThanOneAndTwoAreListOrderFromTheFirst) {
    EXPECT_EQ(store::OrderModeOf(0), store::omFromFirst);
    EXPECT_EQ(store::OrderModeOf(1), store::omContinue);
    EXPECT_EQ(store::OrderModeOf(2), store::omShuffled);
    for (const int32_t other : {-1, 3, 7, 2147483647}) EXPECT_EQ(store::OrderModeOf(other), store::omFromFirst);
}

// The positions file keeps these fingerprints: another hash would lose every kept
// place. The reference values of 64-bit FNV-1a, and a path with bytes above 0x7F.
TEST(PathFingerprint, IsTheFnv1aHashOfThePathsBytes) {
    const std::pair<std::string, uint64_t> cases[] = {
        {"", 0xCBF29CE484222325ull},
        {"a", 0xAF63DC4C8601EC8Cull},
        {"foobar", 0x85944171F73967E8ull},
        {"C:\\写真\\p0.jpg", 0x86C798A7FD90BC7Bull},
    };
    for (const auto& [path, print] : cases) EXPECT_EQ(store::PathFingerprint(path), print) << path;
    TStringList list;
    for (const auto& [path, print] : cases) list.Add(path);
    const std::vector<uint64_t> prints = store::PathFingerprints(list);
    ASSERT_EQ(prints.size(), std::size(cases));
    for (size_t i = 0; i < prints.size(); ++i) EXPECT_EQ(prints[i], cases[i].second) << cases[i].first;
}

TEST(ShuffledRounds, EveryRoundIsAPermutationThatDoesNotStartWithThePictureBeforeIt) {
    for (const int count : {1, 2, 3, 7, 100}) {
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            store::ShuffledRounds rounds(count, count > 1 ? 1 : 0, {}, seed);
            int before = rounds.LastShown();
            for (int round = 0; round < 8; ++round) {
                std::vector<int> entries;
                for (int i = 0; i < count; ++i) {
                    entries.push_back(rounds.EntryAhead(0));
                    rounds.Advance(1);
                }
                ASSERT_TRUE(isPermutation(entries, count)) << "count " << count << ", seed " << seed;
                if (count > 1) {
                    ASSERT_NE(entries.front(), before) << "count " << count << ", seed " << seed;
                }
                before = entries.back();
                EXPECT_EQ(rounds.LastShown(), before);
            }
        }
    }
}

TEST(ShuffledRounds, RoundsDifferAndSeedsDiffer) {
    store::ShuffledRounds a(50, -1, {}, 1), b(50, -1, {}, 2);
    std::vector<int> firstA, secondA, firstB;
    for (int i = 0; i < 50; ++i) firstA.push_back(a.EntryAhead(i));
    for (int i = 0; i < 50; ++i) secondA.push_back(a.EntryAhead(50 + i));
    for (int i = 0; i < 50; ++i) firstB.push_back(b.EntryAhead(i));
    EXPECT_NE(firstA, secondA);
    EXPECT_NE(firstA, firstB);
}

// Several monitors take one tick's pictures one after another: looking ahead across
// a round's end and then advancing gives what single steps give.
TEST(ShuffledRounds, LookingAheadAcrossRoundsThenAdvancingMatchesSingleSteps) {
    for (const int monitors : {2, 3, 5}) {
        store::ShuffledRounds dealt(4, -1, {2, 0}, 9), stepped(4, -1, {2, 0}, 9);
        std::vector<int> byTicks, bySteps;
        for (int tick = 0; tick < 7; ++tick) {
            for (int m = 0; m < monitors; ++m) byTicks.push_back(dealt.EntryAhead(m));
            dealt.Advance(monitors);
        }
        for (int i = 0; i < 7 * monitors; ++i) {
            bySteps.push_back(stepped.EntryAhead(0));
            stepped.Advance(1);
        }
        EXPECT_EQ(byTicks, bySteps) << monitors << " monitors";
        // The kept rest of a round comes first, then whole rounds.
        EXPECT_EQ(std::vector<int>(bySteps.begin(), bySteps.begin() + 2), (std::vector<int>{2, 0}));
        for (size_t r = 2; r + 4 <= bySteps.size(); r += 4)
            EXPECT_TRUE(isPermutation(std::vector<int>(bySteps.begin() + r, bySteps.begin() + r + 4), 4));
    }
}

// Short runs, each resuming from the place the run before left in the file, each with
// a seed of its own: every picture comes once in every round of the whole sequence.
TEST(ShuffledRuns, ShortRunsShowEveryPictureOnceBeforeAnyComesAgain) {
    const TStringList list = numbered(11);
    std::optional<store::GroupPlace> place;
    std::vector<int> shown;
    for (uint64_t run = 0; run < 40; ++run) {
        store::ShuffledRounds rounds = store::ResumeShuffle(list, place ? &*place : nullptr, 1000 + run);
        for (uint64_t i = 0; i < 1 + run % 4; ++i) {
            shown.push_back(rounds.EntryAhead(0));
            rounds.Advance(1);
        }
        place = throughFile(store::ShuffledPlace(list, 3, rounds));
    }
    ASSERT_GE(shown.size(), 88u);
    for (size_t r = 0; r + 11 <= shown.size(); r += 11) {
        EXPECT_TRUE(isPermutation(std::vector<int>(shown.begin() + r, shown.begin() + r + 11), 11)) << "round at " << r;
        if (r > 0) {
            EXPECT_NE(shown[r], shown[r - 1]);
        }
    }
}

TEST(ListRuns, EachRunContinuesAfterTheLastPictureShownWrappingRound) {
    const TStringList list = numbered(5);
    std::optional<store::GroupPlace> place;
    std::vector<int> starts;
    for (const int shown : {3, 1, 4, 2}) {
        const int start = store::ContinuePosition(list, place ? &*place : nullptr);
        starts.push_back(start);
        place = throughFile(store::ListPlace(list, 0, (start - 1 + shown) % 5 + 1));
    }
    EXPECT_EQ(starts, (std::vector<int>{1, 4, 5, 4}));
}

TEST(ListRuns, ChangedListsContinueAfterTheLastPathShownOrFromTheFirst) {
    const TStringList before = listOf({"a", "b", "c", "d", "a", "e"});
    struct Case {
        const char* what;
        int lastShown;  // 0-based in `before`
        std::vector<std::string> after;
        int start;
    };
    const Case cases[] = {
        {"unchanged", 2, {"a", "b", "c", "d", "a", "e"}, 4},
        {"the last of the list: wraps to the first", 5, {"a", "b", "c", "d", "a", "e"}, 1},
        {"pictures added before it", 2, {"x", "y", "a", "b", "c", "d", "a", "e"}, 6},
        {"pictures removed before it", 3, {"c", "d", "a", "e"}, 3},
        // Its old place now holds the entry after it: found last, after wrapping round.
        {"one picture removed before it", 3, {"a", "b", "d", "a", "e"}, 4},
        {"the first picture removed", 2, {"b", "c", "d", "a", "e"}, 3},
        {"its path removed", 2, {"a", "b", "d", "a", "e"}, 1},
        {"sorted the other way", 1, {"e", "d", "c", "b", "a", "a"}, 5},
        {"a duplicate: the one at or after the old place", 4, {"a", "b", "c", "d", "a", "e"}, 6},
        {"a duplicate whose second copy went: the first one, wrapping", 4, {"a", "b", "c", "d", "e"}, 2},
        {"an empty list", 2, {}, 1},
    };
    for (const Case& c : cases) {
        const store::GroupPlace place =
            throughFile(store::ListPlace(before, 0, (c.lastShown + 1) % before.Count() + 1));
        EXPECT_EQ(store::ContinuePosition(listOf(c.after), &place), c.start) << c.what;
    }
    EXPECT_EQ(store::ContinuePosition(before, nullptr), 1);
}

// The rest of a round kept with a list of ten, resumed against a changed list.
struct ShuffleChange {
    std::vector<std::string> before;
    std::vector<int> shownBefore;  // entries of `before` shown in the round, in order
    std::vector<std::string> after;
};

// The paths of the rest of the resumed round.
std::vector<std::string> resumedPaths(const ShuffleChange& c, uint64_t seed) {
    const TStringList before = listOf(c.before), after = listOf(c.after);
    std::vector<int32_t> waiting;
    for (int i = 0; i < before.Count(); ++i)
        if (std::find(c.shownBefore.begin(), c.shownBefore.end(), i) == c.shownBefore.end()) waiting.push_back(i);
    std::reverse(waiting.begin(), waiting.end());
    store::ShuffledRounds rounds(before.Count(), c.shownBefore.empty() ? -1 : c.shownBefore.back(), waiting, 1);
    const store::GroupPlace place = throughFile(store::ShuffledPlace(before, 5, rounds));
    store::ShuffledRounds resumed = store::ResumeShuffle(after, &place, seed);
    std::vector<std::string> paths;
    for (const int32_t entry : resumed.Waiting()) paths.push_back(after[entry]);
    return paths;
}

TEST(ShuffledRuns, ChangedListsKeepTheWaitingMixInTheAddedAndDropTheRemoved) {
    const std::vector<std::string> ten{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    // Waiting as kept: j i h g f e d c b a without the shown ones (a reversed order).
    {
        SCOPED_TRACE("unchanged");
        EXPECT_EQ(resumedPaths({ten, {0, 1}, ten}, 7),
                  (std::vector<std::string>{"j", "i", "h", "g", "f", "e", "d", "c"}));
    }
    {
        SCOPED_TRACE("sorted the other way: the same pictures in the same turns");
        std::vector<std::string> reversed(ten.rbegin(), ten.rend());
        EXPECT_EQ(resumedPaths({ten, {0, 1}, reversed}, 7),
                  (std::vector<std::string>{"j", "i", "h", "g", "f", "e", "d", "c"}));
    }
    {
        SCOPED_TRACE("removed: shown and waiting ones");
        EXPECT_EQ(resumedPaths({ten, {0, 1}, {"a", "c", "d", "e", "g", "h", "i", "j"}}, 7),
                  (std::vector<std::string>{"j", "i", "h", "g", "e", "d", "c"}));
    }
    {
        SCOPED_TRACE("the whole list replaced: a round of the new pictures");
        const std::vector<std::string> paths = resumedPaths({ten, {0, 1, 2}, {"x", "y", "z"}}, 7);
        EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), (std::set<std::string>{"x", "y", "z"}));
        EXPECT_EQ(paths.size(), 3u);
    }
    // Added pictures: the waiting ones keep their order, the shown ones stay out, and
    // the added ones land at different places for different seeds.
    std::set<size_t> placesOfX;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        std::vector<std::string> after = ten;
        after.insert(after.begin() + 3, "x");
        after.push_back("y");
        const std::vector<std::string> paths = resumedPaths({ten, {0, 1}, after}, seed);
        ASSERT_EQ(paths.size(), 10u);
        std::vector<std::string> kept;
        for (const std::string& path : paths)
            if (path != "x" && path != "y") kept.push_back(path);
        EXPECT_EQ(kept, (std::vector<std::string>{"j", "i", "h", "g", "f", "e", "d", "c"}));
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "x"), 1);
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "y"), 1);
        placesOfX.insert(static_cast<size_t>(std::find(paths.begin(), paths.end(), "x") - paths.begin()));
    }
    EXPECT_GT(placesOfX.size(), 4u);
}

// The picture shown last is the same path in the changed list: its new index, so
// that the rounds (and the place they leave) still say which picture that was.
TEST(ShuffledRuns, TheLastShownIsFoundAgainAtItsNewIndex) {
    const std::vector<std::string> before{"a", "b", "c", "d", "e"};
    const struct {
        const char* what;
        std::vector<std::string> after;
        const char* last;  // the path the resumed rounds have shown last; null for none
    } cases[] = {
        {"unchanged", before, "c"},
        {"pictures added before it", {"x", "y", "a", "b", "c", "d", "e"}, "c"},
        {"pictures removed before it", {"b", "c", "d", "e"}, "c"},
        {"sorted the other way", {"e", "d", "c", "b", "a"}, "c"},
        {"its path removed", {"a", "b", "d", "e", "x"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // "c" (entry 2) shown last, "e" and "a" still waiting in the round.
        store::ShuffledRounds rounds(5, 2, {4, 0}, 1);
        const store::GroupPlace place = throughFile(store::ShuffledPlace(listOf(before), 0, rounds));
        ASSERT_EQ(place.last, 2);
        const TStringList after = listOf(c.after);
        store::ShuffledRounds resumed = store::ResumeShuffle(after, &place, 5);
        if (!c.last) {
            EXPECT_EQ(resumed.LastShown(), -1);
            continue;
        }
        ASSERT_GE(resumed.LastShown(), 0);
        ASSERT_LT(resumed.LastShown(), after.Count());
        EXPECT_EQ(after[resumed.LastShown()], c.last);
        const store::GroupPlace left = throughFile(store::ShuffledPlace(after, 0, resumed));
        EXPECT_EQ(left.lastFingerprint, store::PathFingerprint(c.last));
    }
}

TEST(ShuffledRuns, DuplicatedPathsCountOnceEachAsEntries) {
    // "a" twice, the first copy shown: one "a" still waits; a third copy is new.
    const std::vector<std::string> before{"a", "b", "a", "c"};
    EXPECT_EQ(resumedPaths({before, {0}, before}, 3), (std::vector<std::string>{"c", "a", "b"}));
    const std::vector<std::string> paths = resumedPaths({before, {0}, {"a", "b", "a", "c", "a"}}, 3);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "a"), 2);
    EXPECT_EQ(paths.size(), 4u);
    // One copy removed: copies are told apart by their rank, so the one left is the
    // first, which was shown.
    EXPECT_EQ(resumedPaths({before, {0}, {"b", "a", "c"}}, 3), (std::vector<std::string>{"c", "b"}));
}

TEST(ShuffledRuns, AFinishedRoundResumesWithANewOneNotStartingWithTheLastShown) {
    const TStringList list = numbered(6);
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        store::ShuffledRounds rounds(6, -1, {4}, seed);
        rounds.Advance(1);
        const store::GroupPlace place = throughFile(store::ShuffledPlace(list, 0, rounds));
        EXPECT_TRUE(place.waiting.empty());
        store::ShuffledRounds resumed = store::ResumeShuffle(list, &place, seed);
        EXPECT_NE(resumed.EntryAhead(0), 4) << "seed " << seed;
    }
    // A place kept in list order also keeps the shuffle from opening with its picture.
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        const store::GroupPlace place = throughFile(store::ListPlace(list, 0, 3));
        EXPECT_NE(store::ResumeShuffle(list, &place, seed).EntryAhead(0), 1) << "seed " << seed;
    }
}

}  // namespace
