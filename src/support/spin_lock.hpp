// A lock for critical sections of a few dozen instructions, such as a lookup in a hash table.
//
// Taking a free lock is one atomic exchange and releasing it one store, where a mutex costs a call
// and a second atomic operation on each side: for locks taken on every formula node built and
// freed, that difference is a tenth of the run time. A thread that finds the lock taken spins
// briefly and then yields its processor, so a holder that was descheduled (or one that is
// rehashing a large table) is not starved by its waiters.
#pragma once

#include <atomic>
#include <thread>

namespace corvane {

class SpinLock {
 public:
  void lock() noexcept {
    while (locked_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; locked_.load(std::memory_order_relaxed); ++spins) {
        if (spins < kSpins) {
          pause();
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

 private:
  static constexpr int kSpins = 64;

  static void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  std::atomic<bool> locked_{false};
};

}  // namespace corvane
