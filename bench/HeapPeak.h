// Peak heap growth over a stretch of code: the bytes allocated and not yet freed, counted at every
// allocation, and the highest count reached since the start.
//
// Built with AddressSanitizer, the sanitizer's allocation hooks count every block, the C
// libraries' malloc included; otherwise every C++ allocation is counted (operator new is
// replaced), which leaves out what C libraries allocate with malloc.
#pragma once

namespace heapPeak {

// The count at this moment becomes the base and the peak.
void start();
// The highest count since start, less the base.
long long growth();

}  // namespace heapPeak
