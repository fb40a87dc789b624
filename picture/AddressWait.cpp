#include "picture/AddressWait.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#else
#include <thread>
#endif

void HandOverSignal::pause() {
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 64; ++i) _mm_pause();
#else
    std::this_thread::yield();
#endif
}
