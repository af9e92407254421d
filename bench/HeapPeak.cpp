/*
 * Counts the bytes currently allocated on the heap and the highest count reached. Under
 * AddressSanitizer the allocator's malloc and free hooks do the counting; otherwise the global
 * operator new and delete are replaced by versions that store each block's size in front of it.
 * Both paths update the shared atomics through added and removed. heapPeak::start must be called
 * before the stretch being measured.
 */
#include "bench/HeapPeak.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> current{0};
std::atomic<long long> peak{0};
long long base = 0;

void added(size_t size) {
  // The value after the addition is this allocation's own total, even when threads allocate at
  // once.
  const long long now = current += static_cast<long long>(size);
  long long seen = peak.load();
  // A failed exchange reloads seen, so the loop ends once peak is at least now: with peak 100 and
  // totals of 120 and 110 in either order, peak ends at 120.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

void removed(size_t size) { current -= static_cast<long long>(size); }

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define KORV_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORV_SANITIZER_HOOKS 1
#endif
#endif

#ifdef KORV_SANITIZER_HOOKS

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace {

void onMalloc(const volatile void*, size_t size) { added(size); }
void onFree(const volatile void* p) {
  // The free hook is given no size, so the sanitizer is asked for the block's size.
  if (p != nullptr) removed(__sanitizer_get_allocated_size(p));
}

// This initializer installs the hooks during static initialization, before main.
const int installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);

}  // namespace

#else

namespace {

// Each block carries its size in front of it, so that the delete side can count it down.
constexpr size_t header = alignof(std::max_align_t);

void* counted(size_t size) {
  // The header keeps the returned pointer aligned like malloc's: with a header of 16, new(40)
  // mallocs 56 bytes and returns block + 16.
  unsigned char* block = static_cast<unsigned char*>(std::malloc(size + header));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  added(size);
  return block + header;
}

void uncounted(void* p) {
  if (p == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(p) - header;
  removed(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
// The size argument is ignored, because the header already holds the size.
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

#endif

namespace heapPeak {

void start() {
  base = current.load();
  peak = base;
}

long long growth() { return peak.load() - base; }

}  // namespace heapPeak
