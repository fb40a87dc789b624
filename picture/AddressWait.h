// Sleeping until a 32-bit word changes, and waking those who sleep on it, with the
// operating system's own means (WaitOnAddress on Windows, a futex on Linux): no
// lock, and under Wine no call to the Wine server, which a condition variable of
// the threads library makes at every sleep and wake-up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Sleeps while `word` holds `value`; may also return without a change.
void WaitWhileEqual(std::atomic<uint32_t>& word, uint32_t value);
// Wakes every thread sleeping on `word`.
void WakeAll(std::atomic<uint32_t>& word);

// One side of a hand-over between two threads telling the other that the state it
// may wait for has changed. The protocol, which loses no wake-up:
//  - the side that changes the state changes it first, then calls Notify, which
//    bumps the signal's word and wakes sleepers if there are any;
//  - the waiting side reads the word, then asks whether it is ready, and sleeps
//    only while the word still holds what it read; a change made after that read
//    has bumped the word, so the sleep ends at once or never starts.
// The waiter spins for a while before it sleeps: a sleep and a wake-up cost far
// more than a short spin (a system call natively, more in a virtual machine).
class HandOverSignal {
public:
    explicit HandOverSignal(std::chrono::microseconds spin) : spin_(spin) {}

    // Returns once `ready()` holds (asked again after every change).
    template <typename Ready>
    void WaitUntil(const Ready& ready) {
        const auto spinEnd = std::chrono::steady_clock::now() + spin_;
        for (;;) {
            const uint32_t seen = word_.load();
            if (ready()) return;
            if (std::chrono::steady_clock::now() < spinEnd) {
                pause();
                continue;
            }
            sleepers_.fetch_add(1);
            WaitWhileEqual(word_, seen);
            sleepers_.fetch_sub(1);
        }
    }
    void Notify() {
        word_.fetch_add(1);
        if (sleepers_.load() > 0) WakeAll(word_);
    }

private:
    // A short wait in a spin, which leaves the core's resources to a sibling thread.
    static void pause();

    std::chrono::microseconds spin_;
    std::atomic<uint32_t> word_{0};
    std::atomic<int> sleepers_{0};  // the wake-up is skipped when nobody sleeps
};
