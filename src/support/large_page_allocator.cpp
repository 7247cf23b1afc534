#include "support/large_page_allocator.hpp"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvane {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

void* allocate_large(std::size_t bytes) {
#if defined(__linux__)
  if (bytes >= kLargePage) {
    const std::size_t rounded = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    void* storage = std::aligned_alloc(kLargePage, rounded);
    if (storage == nullptr) throw std::bad_alloc();
    // Only advice: without it (or where the system declines) the array has ordinary pages.
    madvise(storage, rounded, MADV_HUGEPAGE);
    return storage;
  }
#endif
  return ::operator new(bytes);
}

void free_large(void* storage, std::size_t bytes) noexcept {
#if defined(__linux__)
  if (bytes >= kLargePage) {
    std::free(storage);
    return;
  }
#endif
  ::operator delete(storage, bytes);
}

}  // namespace corvane
