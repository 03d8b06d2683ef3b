// Module-private state about data sources in use, kept on the stack of the calls that use them
// rather than in the exported objects: whether one was destroyed meanwhile, and the applies
// running on it.
#pragma once

class WEllipseDataSource;

namespace etc_detail {

/// Tells whoever holds one whether the data source was destroyed meanwhile: a listener or a host
/// call may have the framework destroy it, and code that called out must then touch it no more.
/// Watches live on the stack, so they end in the reverse order they began, whichever data source
/// each one watches.
class LifeWatch {
 public:
  explicit LifeWatch(const WEllipseDataSource& source) noexcept : m_pSource(&source), m_pPrev(s_pTop) { s_pTop = this; }
  LifeWatch(const LifeWatch&) = delete;
  LifeWatch& operator=(const LifeWatch&) = delete;
  ~LifeWatch() { s_pTop = m_pPrev; }

  [[nodiscard]] bool Gone() const noexcept { return m_pSource == nullptr; }

  /// Marks every watch on `pSource` as gone; called by the data source's destructor.
  static void SourceDestroyed(const WEllipseDataSource* pSource) noexcept {
    for (LifeWatch* pWatch = s_pTop; pWatch != nullptr; pWatch = pWatch->m_pPrev) {
      if (pWatch->m_pSource == pSource) {
        pWatch->m_pSource = nullptr;
      }
    }
  }

 private:
  const WEllipseDataSource* m_pSource;
  LifeWatch* m_pPrev;
  static inline LifeWatch* s_pTop = nullptr;
};

/// An apply running on one data source, from the call to the policy until it returns. What was
/// asked of the data source meanwhile waits here until the apply has ended.
class RunningApply {
 public:
  explicit RunningApply(const WEllipseDataSource& source) noexcept : m_Watch(source), m_pSource(&source), m_pPrev(s_pTop) {
    s_pTop = this;
  }
  RunningApply(const RunningApply&) = delete;
  RunningApply& operator=(const RunningApply&) = delete;
  ~RunningApply() { s_pTop = m_pPrev; }

  /// The apply running on `pSource`, or null; cheap when none runs at all, the usual case.
  static RunningApply* Of(const WEllipseDataSource* pSource) noexcept {
    for (RunningApply* pApply = s_pTop; pApply != nullptr; pApply = pApply->m_pPrev) {
      if (pApply->m_pSource == pSource && !pApply->m_Watch.Gone()) {
        return pApply;
      }
    }
    return nullptr;
  }

  [[nodiscard]] bool SourceGone() const noexcept { return m_Watch.Gone(); }

  /// A read asked for while the apply ran: listeners are told again once it has ended.
  bool m_bReadDeferred = false;
  /// Another apply asked for while this one ran: it runs once this one has ended.
  bool m_bApplyDeferred = false;

 private:
  LifeWatch m_Watch;
  const WEllipseDataSource* m_pSource;
  RunningApply* m_pPrev;
  static inline RunningApply* s_pTop = nullptr;
};

}  // namespace etc_detail
