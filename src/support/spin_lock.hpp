// A lock for critical sections of a few dozen instructions, such as a lookup in a hash table:
// taking it costs one atomic exchange and releasing it one store, where a mutex costs a call and
// more atomic operations on either side. A waiting thread spins briefly, then yields its processor
// to a holder that was descheduled or is busy (rehashing a large table).
#pragma once

#include <atomic>
#include <thread>

namespace corvane {

class SpinLock {
 public:
  void lock() noexcept {
    for (int spins = 0; locked_.exchange(true, std::memory_order_acquire);) {
      while (locked_.load(std::memory_order_relaxed)) {
        if (++spins > 64) std::this_thread::yield();
      }
    }
  }
  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace corvane
