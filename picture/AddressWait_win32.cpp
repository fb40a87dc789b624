#include "picture/AddressWait.h"

#include <windows.h>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "an atomic word is the word itself");

void WaitWhileEqual(std::atomic<uint32_t>& word, uint32_t value) {
    WaitOnAddress(&word, &value, sizeof value, INFINITE);
}

void WakeAll(std::atomic<uint32_t>& word) { WakeByAddressAll(&word); }
