// libFuzzer target: any bytes as the positions file. Every place read from it must be
// written back to the same place, and must resume the orders of a list that differs
// from the one it was taken on without reaching outside that list.
#include "store/PictureOrder.h"
#include "store/PositionFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const store::GroupPlaces places = store::ParsePositions(bytes);
    if (store::ParsePositions(store::FormatPositions(places)) != places) __builtin_trap();
    TStringList list;
    for (const char* path : {"a.jpg", "b.jpg", "a.jpg", "c.jpg"}) list.Add(path);
    for (const auto& [slot, place] : places) {
        const int start = store::ContinuePosition(list, &place);
        if (start < 1 || start > list.Count()) __builtin_trap();
        store::ShuffledRounds rounds = store::ResumeShuffle(list, &place, 1);
        for (int step = 0; step < 2 * list.Count(); ++step) {
            const int entry = rounds.EntryAhead(0);
            if (entry < 0 || entry >= list.Count()) __builtin_trap();
            rounds.Advance(1);
        }
    }
    return 0;
}
