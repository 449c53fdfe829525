/*
 * Sets both thresholds with glibc's mallopt in bytes: 64 << 20 is 64 MiB.
 */
#include "base/memory.h"

#include <malloc.h>

namespace orvx {

void keepFreedMemoryAtHand() {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
}

}  // namespace orvx
