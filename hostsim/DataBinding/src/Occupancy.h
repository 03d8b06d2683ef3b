// SPDX-License-Identifier: Apache-2.0
// Which thread is inside a data source or a property bar, so that a second thread entering one
// while the first is still inside is named instead of racing it.
#pragma once

#include <cstdint>

class DataSourceImpl;

namespace hostsim::detail {

/// The thread inside an object that one thread at a time may use, or none. It is taken and given
/// back with plain loads and stores, never a locked instruction, so that a call through a bar costs
/// what it did. Two threads that find it free at the same moment both go in; the first to leave
/// then finds the other's mark, so the overlap is still named, one call later.
class Occupancy {
 public:
  /// The calling thread's mark, never 0: the address of its thread control block, which is what
  /// pthread_self returns, read inline from the thread register.
  static std::uintptr_t Self() noexcept { return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer()); }

  // The builtins rather than std::atomic: unoptimised, std::atomic's store passes the order as a
  // variable and so becomes a locked exchange, which a Debug build's bar would pay on every call.
  [[nodiscard]] std::uintptr_t Holder() const noexcept { return __atomic_load_n(&m_nHolder, __ATOMIC_RELAXED); }
  void Hold(std::uintptr_t nThread) noexcept { __atomic_store_n(&m_nHolder, nThread, __ATOMIC_RELAXED); }

 private:
  std::uintptr_t m_nHolder = 0;
};

/// The calling thread inside `occupancy` for as long as the visit lives; a visit of the thread
/// already inside nests and leaves the marking to the outer one. `report(bLeaving)` writes the
/// violation: when another thread is found inside on entry (the visit is then refused, and the
/// caller does not go on), or when leaving finds that another thread went in meanwhile.
template <class Report>
class Visit {
 public:
  Visit(Occupancy* pOccupancy, Report report) : m_Report(report) {
    if (pOccupancy == nullptr) {
      return;
    }
    m_nSelf = Occupancy::Self();
    const std::uintptr_t nHolder = pOccupancy->Holder();
    if (nHolder == m_nSelf) {
      return;
    }
    if (nHolder != 0) {
      m_bRefused = true;
      m_Report(false);
      return;
    }
    pOccupancy->Hold(m_nSelf);
    m_pHeld = pOccupancy;
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;
  ~Visit() {
    if (m_pHeld == nullptr) {
      return;
    }
    if (m_pHeld->Holder() != m_nSelf) {
      // Another thread's mark stays: it is still inside and gives it back itself.
      m_Report(true);
      return;
    }
    m_pHeld->Hold(0);
  }

  /// Another thread was inside: the call must not go on.
  [[nodiscard]] bool Refused() const noexcept { return m_bRefused; }
  /// The object went during the visit, its occupancy with it: nothing is given back.
  void Forget() noexcept { m_pHeld = nullptr; }
  /// Gives the occupancy back now, as the caller stops using the object before the visit ends.
  void Leave() noexcept {
    if (m_pHeld != nullptr && m_pHeld->Holder() == m_nSelf) {
      m_pHeld->Hold(0);
    }
    m_pHeld = nullptr;
  }
  /// Whether this visit took the occupancy, rather than nesting in one or being refused.
  [[nodiscard]] bool Holds() const noexcept { return m_pHeld != nullptr; }

 private:
  Report m_Report;
  Occupancy* m_pHeld = nullptr;
  std::uintptr_t m_nSelf = 0;
  bool m_bRefused = false;
};

/// What every message of a second thread inside ends with.
inline constexpr const char* kOneThread =
    "a data source, its policy and its property bars are one thread's at a time; hand them to another thread "
    "between calls (after a join, or under a lock of the host's), never during one";

/// The occupancy of the data source `source`, which exists once a listener was added to it; null
/// before that, or for a data source not alive. Takes a lock: asked once, when a bar is made.
Occupancy* OccupancyOf(const DataSourceImpl* source);

}  // namespace hostsim::detail
