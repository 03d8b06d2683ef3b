// SPDX-License-Identifier: Apache-2.0
// Counters of every call the module makes into the stand-in host, an ordered record of the
// document calls with their arguments, and the calls that broke the host contract. Each data
// source with its policy may run on a thread of its own, so all of it may be written from
// several threads at once; the counts without costing a call a locked instruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <TvoUtils/Api.h>

namespace hostsim {

namespace detail {
/// The sum of the field at `field` over every thread's counters, when `field` lies in this
/// thread's counters; else its own value.
TVOUTILS_API std::uint64_t SumOverThreads(const std::uint64_t* field) noexcept;
/// Sets the field at `field` to `n`, the same field of every other thread's counters to 0.
TVOUTILS_API void AssignOverThreads(std::uint64_t* field, std::uint64_t n) noexcept;
}  // namespace detail

/// A count with a share per thread: the counters `Calls()` and `Live()` give are the calling
/// thread's own, so that a step is a plain load and store (no locked instruction, nothing shared
/// to contend for), and a read sums the same count over every thread that has counted, those
/// that have ended included. Read, compared, assigned and copied as the plain number it holds; an
/// assignment is exact while no other thread counts.
template <class T>
class Tally {
 public:
  constexpr Tally(T n = 0) noexcept
      : m_n(static_cast<std::uint64_t>(n)) {}  // NOLINT: converts, as the plain number did
  Tally(const Tally& other) noexcept : m_n(static_cast<std::uint64_t>(other.Value())) {}
  Tally& operator=(const Tally& other) noexcept { return *this = other.Value(); }
  Tally& operator=(T n) noexcept {
    detail::AssignOverThreads(&m_n, static_cast<std::uint64_t>(n));
    return *this;
  }
  ~Tally() = default;

  operator T() const noexcept { return Value(); }  // NOLINT: reads as the plain number did
  [[nodiscard]] T Value() const noexcept { return static_cast<T>(detail::SumOverThreads(&m_n)); }

  Tally& operator++() noexcept { return *this += 1; }
  Tally& operator--() noexcept { return *this -= 1; }
  // Only this thread steps its share: a load and a store, relaxed, since a count orders nothing.
  // The builtins take the order as a constant even unoptimised, where std::atomic's store would
  // fall back to a locked exchange.
  Tally& operator+=(T n) noexcept {
    __atomic_store_n(&m_n, __atomic_load_n(&m_n, __ATOMIC_RELAXED) + static_cast<std::uint64_t>(n), __ATOMIC_RELAXED);
    return *this;
  }
  Tally& operator-=(T n) noexcept {
    __atomic_store_n(&m_n, __atomic_load_n(&m_n, __ATOMIC_RELAXED) - static_cast<std::uint64_t>(n), __ATOMIC_RELAXED);
    return *this;
  }

 private:
  // Signed counts are kept in two's complement, so that the shares sum as the numbers do. Read
  // and written only through the atomic builtins.
  std::uint64_t m_n;
};
static_assert(sizeof(Tally<std::uint64_t>) == sizeof(std::uint64_t));

using CallCount = Tally<std::uint64_t>;

/// One counter per host operation; `Calls().Reset()` zeroes them all.
struct CallCounts {
  // VgxCore
  CallCount QUILGetAppInterface = 0;
  CallCount GetActiveDocument = 0;
  CallCount GetFrame = 0;
  CallCount GetDataContext = 0;
  CallCount GetAppPreferences = 0;
  CallCount GetEllipsePrefs = 0;
  CallCount SetEllipsePrefs = 0;
  CallCount GetSelection = 0;
  CallCount GetChangeBracket = 0;
  CallCount GetSelectionInfo = 0;
  CallCount GetSelectionType = 0;
  CallCount IsValidSelection = 0;
  CallCount GetSelectedNodes = 0;
  CallCount NotifyEditStart = 0;
  CallCount NotifyNodeEdit = 0;
  CallCount BeginChange = 0;
  CallCount EndChange = 0;
  CallCount GetObjectProp = 0;
  CallCount OBJBackupObject = 0;
  CallCount OBJDeleteObject = 0;
  CallCount CreateDisplay = 0;
  // BaseToolCore
  CallCount SetImmediateMode = 0;
  CallCount IsValidPickState = 0;
  CallCount IsFriendlyState = 0;
  CallCount SMGetActiveStateMachine = 0;
  CallCount GetActiveStateIdentifier = 0;
  CallCount LogPropertiesEdit = 0;
  CallCount LogObjectReplace = 0;
  CallCount PolicyRelease = 0;
  // DataBinding
  CallCount Register = 0;
  CallCount Unregister = 0;
  CallCount SetDataSourceProvider = 0;
  CallCount UpdateListeners = 0;
  CallCount AddDelegate = 0;
  CallCount AddType = 0;
  CallCount ProviderGetDataSource = 0;
  // TvoUtils
  CallCount CallOnPostConstruct = 0;
  CallCount PostConstruct = 0;

  TVOUTILS_API void Reset();
};

struct Ledger;

namespace detail {
/// This thread's counters and ledger share, null until the thread first counts; a plain pointer
/// of the initial TLS block, so that reaching it costs no call and no look-up.
struct ThreadCounters {
  CallCounts* pCalls;
  Ledger* pLive;
};
extern TVOUTILS_API __thread ThreadCounters t_Counters __attribute__((tls_model("initial-exec")));
/// Gives the calling thread its counters and returns them.
TVOUTILS_API ThreadCounters& TakeThreadCounters();
}  // namespace detail

/// The calling thread's counters, whose every count reads as the process's.
inline CallCounts& Calls() {
  CallCounts* pCalls = detail::t_Counters.pCalls;
  return pCalls != nullptr ? *pCalls : *detail::TakeThreadCounters().pCalls;
}

/// Live objects of the stand-in and of the module as the stand-in sees them; all zero after a
/// test has released everything it made.
struct Ledger {
  Tally<std::int64_t> policies = 0;       // WBaseDataSourcePolicy objects alive
  Tally<std::int64_t> dataSources = 0;    // DataSourceImpl objects alive
  Tally<std::int64_t> listeners = 0;      // AppEventListener objects alive
  Tally<std::int64_t> subscriptions = 0;  // entries in the event table
  Tally<std::int64_t> nodes = 0;          // document nodes alive, in documents, undo steps or backups
};

/// The calling thread's share of the ledger, whose every count reads as the process's.
inline Ledger& Live() {
  Ledger* pLive = detail::t_Counters.pLive;
  return pLive != nullptr ? *pLive : *detail::TakeThreadCounters().pLive;
}

/// Whether `PostConstruct` of the `TvoUtils::PostConstructible` at `object` has run; the
/// data-binding framework's check of the order of set-up.
TVOUTILS_API bool HasPostConstructed(const void* object);

/// The document calls in the order made, each written with its arguments as the stand-in saw
/// them at that moment, e.g. "LogObjectReplace(doc1, n2, copy of n2)": documents by number, nodes
/// in a document by number, a backup copy that never entered a document as "copy of nN", a node
/// replaced since as "replaced nN". Recorded only while `on`, so that counting stays cheap; calls
/// of several threads are recorded in the order they reach `Record`.
struct CallTrace {
  std::atomic<bool> on = false;
  /// Read directly only while no other thread records.
  std::vector<std::string> calls;
  std::mutex lock;

  void Record(std::string call) {
    const std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::move(call));
  }
};

TVOUTILS_API CallTrace& Trace();

/// Records the document calls for as long as it lives; recordings do not nest.
class TVOUTILS_API TraceRecording {
 public:
  TraceRecording();
  TraceRecording(const TraceRecording&) = delete;
  TraceRecording& operator=(const TraceRecording&) = delete;
  ~TraceRecording();

  /// The calls recorded since the recording began or since the last `Take`, which then forgets them.
  std::vector<std::string> Take();
};

/// A call outside the host contract. The stand-in still refuses it or carries it out as harmlessly
/// as it can, but never in silence: unless violations are being collected (a test program's
/// listener collects them and fails the running test), the message goes to stderr and the process
/// aborts.
TVOUTILS_API void ReportViolation(const std::string& message);
/// Starts or stops collecting violations instead of aborting on them.
TVOUTILS_API void CollectViolations(bool collect);
/// The violations collected since the last call, which are then forgotten.
TVOUTILS_API std::vector<std::string> TakeViolations();

}  // namespace hostsim
