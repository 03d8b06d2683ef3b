// Counters of every call the module makes into the stand-in host, an ordered record of the
// document calls with their arguments, and the calls that broke the host contract.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <TvoUtils/Api.h>

namespace hostsim {

/// One counter per host operation; `Calls().Reset()` zeroes them all.
struct CallCounts {
  // VgxCore
  std::uint64_t QUILGetAppInterface = 0;
  std::uint64_t GetActiveDocument = 0;
  std::uint64_t GetFrame = 0;
  std::uint64_t GetDataContext = 0;
  std::uint64_t GetAppPreferences = 0;
  std::uint64_t GetEllipsePrefs = 0;
  std::uint64_t SetEllipsePrefs = 0;
  std::uint64_t GetSelection = 0;
  std::uint64_t GetChangeBracket = 0;
  std::uint64_t GetSelectionInfo = 0;
  std::uint64_t GetSelectionType = 0;
  std::uint64_t IsValidSelection = 0;
  std::uint64_t GetSelectedNodes = 0;
  std::uint64_t NotifyEditStart = 0;
  std::uint64_t NotifyNodeEdit = 0;
  std::uint64_t BeginChange = 0;
  std::uint64_t EndChange = 0;
  std::uint64_t GetObjectProp = 0;
  std::uint64_t OBJBackupObject = 0;
  std::uint64_t OBJDeleteObject = 0;
  std::uint64_t CreateDisplay = 0;
  // BaseToolCore
  std::uint64_t SetImmediateMode = 0;
  std::uint64_t IsValidPickState = 0;
  std::uint64_t IsFriendlyState = 0;
  std::uint64_t SMGetActiveStateMachine = 0;
  std::uint64_t GetActiveStateIdentifier = 0;
  std::uint64_t LogPropertiesEdit = 0;
  std::uint64_t LogObjectReplace = 0;
  std::uint64_t PolicyRelease = 0;
  // DataBinding
  std::uint64_t Register = 0;
  std::uint64_t Unregister = 0;
  std::uint64_t SetDataSourceProvider = 0;
  std::uint64_t UpdateListeners = 0;
  std::uint64_t AddDelegate = 0;
  std::uint64_t AddType = 0;
  std::uint64_t ProviderGetDataSource = 0;
  // TvoUtils
  std::uint64_t CallOnPostConstruct = 0;
  std::uint64_t PostConstruct = 0;

  TVOUTILS_API void Reset();
};

/// The process's counters.
TVOUTILS_API CallCounts& Calls();

/// Live objects of the stand-in and of the module as the stand-in sees them; all zero after a
/// test has released everything it made.
struct Ledger {
  std::int64_t policies = 0;       // WBaseDataSourcePolicy objects alive
  std::int64_t dataSources = 0;    // DataSourceImpl objects alive
  std::int64_t listeners = 0;      // AppEventListener objects alive
  std::int64_t subscriptions = 0;  // entries in the event table
  std::int64_t nodes = 0;          // document nodes alive, in documents, undo steps or backups
};

TVOUTILS_API Ledger& Live();

/// Whether `PostConstruct` of the `TvoUtils::PostConstructible` at `object` has run; the
/// data-binding framework's check of the order of set-up.
TVOUTILS_API bool HasPostConstructed(const void* object);

/// The document calls in the order made, each written with its arguments as the stand-in saw
/// them at that moment, e.g. "LogObjectReplace(doc1, n2, copy of n2)": documents by number, nodes
/// in a document by number, a backup copy that never entered a document as "copy of nN", a node
/// replaced since as "replaced nN". Recorded only while `on`, so that counting stays cheap.
struct CallTrace {
  bool on = false;
  std::vector<std::string> calls;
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
