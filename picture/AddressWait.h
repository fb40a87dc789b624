// Sleeping until a 32-bit word changes, and waking those who sleep on it, with the
// operating system's own means (WaitOnAddress on Windows, a futex on Linux): no
// lock, and under Wine no call to the Wine server, which a condition variable of
// the threads library makes at every sleep and wake-up.
#pragma once

#include <atomic>
#include <cstdint>

// Sleeps while `word` holds `value`; may also return without a change.
void WaitWhileEqual(std::atomic<uint32_t>& word, uint32_t value);
// Wakes every thread sleeping on `word`.
void WakeAll(std::atomic<uint32_t>& word);
