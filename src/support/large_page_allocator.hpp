// An allocator for arrays of megabytes that are read at random places, such as the slots of a
// large hash table.
//
// With the usual 4 KiB pages nearly every such read lands on a page whose address translation the
// processor no longer holds, and looking it up costs about as much again as the read, more so in a
// virtual machine. On Linux these arrays are therefore asked to be backed by 2 MiB pages, of which
// the processor holds enough to cover hundreds of megabytes. Smaller arrays come from `new`.
#pragma once

#include <cstddef>
#include <new>

namespace corvane {

void* allocate_large(std::size_t bytes);
void free_large(void* storage, std::size_t bytes) noexcept;

template <class T>
struct LargePageAllocator {
  using value_type = T;

  LargePageAllocator() = default;
  template <class U>
  explicit LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocate_large(count * sizeof(T)));
  }
  void deallocate(T* storage, std::size_t count) noexcept {
    free_large(storage, count * sizeof(T));
  }

  friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) noexcept {
    return true;
  }
};

}  // namespace corvane
