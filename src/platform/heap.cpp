#include "platform/heap.h"

#include <malloc.h>

namespace platform {

void KeepFreedMemory() {
    // Fixing the trimming threshold ends the library's own raising of the mapping threshold, so that is
    // fixed too, at the library's upper bound for it: blocks below 32 MB come from the heap, larger ones
    // are mapped and given back whole.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

}  // namespace platform
