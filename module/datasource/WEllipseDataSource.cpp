// SPDX-License-Identifier: Apache-2.0
// The data source's state: construction, the policy and its reference, the lazy read, dirty
// marking with its notifications, the apply, and the exchange of values with the host records.
#include <EllipseToolCore/WEllipseDataSource.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include <EllipseToolCore/WEllipsePreferencePolicy.h>
#include <binding/DataSourceTemplateMembers.h>
#include <datasource/AlikeRecord.h>
#include <datasource/ApplyScope.h>
#include <datasource/Constants.h>
#include <datasource/KindChange.h>
#include <datasource/LifeWatch.h>
#include <datasource/PendingReversal.h>
#include <datasource/PropertyNames.h>
#include <datasource/ValueWrites.h>
#include <policies/NodeListRead.h>

template <>
const wchar_t* etc_detail::RegisteredName<WEllipseDataSource>();
template class PartialDataSource<WEllipseDataSource>;
template class DataSource<WEllipseDataSource>;

namespace etc_detail {

const CString& PropertyName(int nProperty) {
  static const auto names = [] {
    std::array<CString, kPropertyCount> strings;
    for (int i = 0; i < kPropertyCount; ++i) {
      strings[static_cast<std::size_t>(i)] = kPropertyNames[i];
    }
    return strings;
  }();
  return names[static_cast<std::size_t>(nProperty)];
}

}  // namespace etc_detail

namespace {

// Holds a counted reference for the length of a call: a listener or a host call may install
// another policy meanwhile, and the running one must outlive its own call.
class PolicyHold {
 public:
  explicit PolicyHold(WEllipseDataSourcePolicy* pPolicy) : m_pPolicy(pPolicy) {
    if (m_pPolicy != nullptr) {
      m_pPolicy->AddRef();
    }
  }
  PolicyHold(const PolicyHold&) = delete;
  PolicyHold& operator=(const PolicyHold&) = delete;
  ~PolicyHold() {
    if (m_pPolicy != nullptr) {
      m_pPolicy->Release();
    }
  }

 private:
  WEllipseDataSourcePolicy* m_pPolicy;
};

// What the read loop compared last: the angles and pie flag of a record as their bytes, and the
// blank flags that comparison left. No set holds more than 32 flags, so flags of all ones stand
// for no record compared yet.
struct LastCompared {
  static constexpr std::uint64_t kNoneCompared = ~std::uint64_t{0};
  std::uint64_t nAngles = 0;
  std::uint64_t nPie = 0;
  std::uint64_t nBlank = kNoneCompared;
};

// The bytes at `p` read as a T, widened so that fields of both sizes fold into one test.
template <class T>
std::uint64_t BytesAt(const void* p) {
  T n;
  std::memcpy(&n, p, sizeof n);
  return n;
}

// A record that is not alike the last one compared, compared as SetData compares it. Out of
// line, so that the loop over a run of alike records is a few instructions of its own.
[[gnu::noinline]] int CompareAnew(WEllipseDataSource& source, const ELLPATH& r, LastCompared& last) {
  const int bMore = source.SetData(r, 0);
  if (bMore != 0) {
    const unsigned char* pFields = etc_detail::AlikeRecord::Fields(r);
    last.nAngles = BytesAt<std::uint64_t>(pFields);
    last.nPie = BytesAt<std::uint32_t>(pFields + sizeof(std::uint64_t));
    last.nBlank = BytesAt<std::uint64_t>(source.GetBlankDataFlags());
  }
  return bMore;
}

// The object policy's read steps as the data source's read loop takes them. Most of a large
// selection is usually alike: a record alike the last one compared (the same angles and pie
// flag), met while the blank flags stand as that comparison left them and no value was written
// since, would set nothing and give 1 again, and is passed over. ReadSteps tells of any value
// written inside a host call; the flags, which a host may set through their getter, are compared
// by their bytes. Out of line and on a cache line of its own, so that the loop has the registers
// to itself and its place in the library does not move with the code around it.
[[gnu::noinline, gnu::aligned(64)]] void ReadOwnSteps(WEllipseDataSource& source, WEllipseObjectPolicy& policy,
                                                      const etc_detail::LifeWatch& watch,
                                                      const WEllipseDataSourcePolicy* pPolicy) {
  using etc_detail::AlikeRecord;
  static_assert(AlikeRecord::kFieldsSize == sizeof(std::uint64_t) + sizeof(std::uint32_t));
  static_assert(sizeof(WBitFlags) == sizeof(std::uint64_t));
  const WBitFlags* const pBlank = source.GetBlankDataFlags();
  LastCompared last;
  const auto compare = [&](const ELLPATH& r) {
    const unsigned char* pFields = AlikeRecord::Fields(r);
    // One test of the three, so that a run of alike records takes one branch a record.
    if (((BytesAt<std::uint64_t>(pFields) ^ last.nAngles) |
         (BytesAt<std::uint32_t>(pFields + sizeof(std::uint64_t)) ^ last.nPie) |
         (BytesAt<std::uint64_t>(pBlank) ^ last.nBlank)) == 0) {
      return 1;
    }
    return CompareAnew(source, r, last);
  };
  WEllipseObjectPolicyPrivate::ReadSteps(
      policy, watch, compare, [&last] { last.nBlank = LastCompared::kNoneCompared; },
      [&source, pPolicy] { return source.GetDataSourcePolicy() == pPolicy; });
}

}  // namespace

WEllipseDataSource::WEllipseDataSource()
    : DataSourceImpl(), AppEventListener(true), DataSource<WEllipseDataSource>(), WBaseDataSource() {}

WEllipseDataSource::WEllipseDataSource(const WEllipseDataSource& other)
    : DataSourceImpl(other),
      AppEventListener(other),
      DataSource<WEllipseDataSource>(other),
      WBaseDataSource(other),
      m_pPolicy(other.m_pPolicy),
      m_ChangedFlags(other.m_ChangedFlags),
      m_BlankFlags(other.m_BlankFlags),
      m_eEllipseType(other.m_eEllipseType),
      m_bClockwise(other.m_bClockwise),
      m_nStartingAngle(other.m_nStartingAngle),
      m_nEndingAngle(other.m_nEndingAngle),
      m_dMinStartingEndingAngle(other.m_dMinStartingEndingAngle),
      m_dMaxStartingEndingAngle(other.m_dMaxStartingEndingAngle) {
  if (m_pPolicy != nullptr) {
    m_pPolicy->AddRef();
  }
}

WEllipseDataSource& WEllipseDataSource::operator=(const WEllipseDataSource& other) {
  if (this == &other) {
    return *this;
  }
  AppEventListener::operator=(other);
  DataSource<WEllipseDataSource>::operator=(other);
  m_bImmediateMode = other.m_bImmediateMode;
  WEllipseDataSourcePolicy* pOld = m_pPolicy;
  if (other.m_pPolicy != nullptr) {
    other.m_pPolicy->AddRef();
  }
  m_pPolicy = other.m_pPolicy;
  etc_detail::CountReadHoldChange();
  if (pOld != nullptr) {
    pOld->Release();
  }
  m_ChangedFlags = other.m_ChangedFlags;
  m_BlankFlags = other.m_BlankFlags;
  StoreValues(other.m_eEllipseType, other.m_bClockwise, other.m_nStartingAngle, other.m_nEndingAngle);
  m_dMinStartingEndingAngle = other.m_dMinStartingEndingAngle;
  m_dMaxStartingEndingAngle = other.m_dMaxStartingEndingAngle;
  return *this;
}

WEllipseDataSource::~WEllipseDataSource() {
  etc_detail::LifeWatch::SourceDestroyed(this);
  etc_detail::PendingReversal::End(this);
  if (m_pPolicy != nullptr) {
    WEllipseDataSourcePolicy* pPolicy = m_pPolicy;
    m_pPolicy = nullptr;
    pPolicy->Release();
  }
}

void WEllipseDataSource::PostConstruct() {
  DataSourceImpl::PostConstruct();
  SetDataSourcePolicy(WEllipsePreferencePolicy::CreatePolicy());
}

void WEllipseDataSource::SetDataSourcePolicy(WEllipseDataSourcePolicy* pPolicy) {
  // Both policies are marked dirty first and the listeners are told once, after the new policy
  // is in place: a listener that reads at once must read through the new policy, not the old.
  bool bNotify = m_pPolicy != nullptr && MarkPolicy(1) == 0;
  // The new reference comes first, so a policy passed in again while current stays alive.
  if (pPolicy != nullptr) {
    pPolicy->AddRef();
  }
  WEllipseDataSourcePolicy* pOld = m_pPolicy;
  m_pPolicy = pPolicy;
  etc_detail::CountReadHoldChange();
  if (pOld != nullptr) {
    pOld->Release();
  }
  if (m_pPolicy != nullptr && MarkPolicy(1) == 0) {
    bNotify = true;
  }
  if (bNotify) {
    NotifyAllProperties();
  }
}

int WEllipseDataSource::MarkPolicy(int bDirty) {
  const int bPrevious = m_pPolicy->IsDataDirty();
  m_pPolicy->SetDataDirty(bDirty);
  return bPrevious;
}

void WEllipseDataSource::SetDataDirty(int bDirty) {
  const int bPrevious = m_pPolicy != nullptr ? MarkPolicy(bDirty) : 0;
  if (bDirty != 0 && bPrevious == 0) {
    NotifyAllProperties();
  }
}

bool WEllipseDataSource::NotifyAllProperties() {
  // One watch for all of them, as Notify keeps for one: a listener may have the framework destroy
  // this data source, and the rest are then told nothing.
  etc_detail::LifeWatch watch(*this);
  for (int i = 0; i < etc_detail::kPropertyCount; ++i) {
    UpdateListeners(etc_detail::PropertyName(i));
    if (watch.Gone()) {
      return false;
    }
  }
  return true;
}

bool WEllipseDataSource::Notify(int nProperty) {
  etc_detail::LifeWatch watch(*this);
  UpdateListeners(etc_detail::PropertyName(nProperty));
  return !watch.Gone();
}

WEllipseDataSourcePolicy* WEllipseDataSource::GetDataSourcePolicy() { return m_pPolicy; }

WBitFlags* WEllipseDataSource::GetChangedDataFlags() { return &m_ChangedFlags; }

WBitFlags* WEllipseDataSource::GetBlankDataFlags() { return &m_BlankFlags; }

void WEllipseDataSource::ValidateData() { Refresh(); }

bool WEllipseDataSource::Refresh() {
  WEllipseDataSourcePolicy* pPolicy = m_pPolicy;
  if (pPolicy == nullptr || pPolicy->IsDataDirty() == 0) {
    return true;
  }
  // A read that a listener asks for while an apply runs waits for the apply to end, so that it
  // cannot clear the changed flags that the objects not yet written still need.
  if (etc_detail::ApplyScope* pRunning = etc_detail::ApplyScope::RunningOn(this)) {
    pRunning->m_bReadDeferred = true;
    return true;
  }
  PolicyHold hold(pPolicy);
  // A host call inside the read may have the framework destroy this data source.
  etc_detail::LifeWatch watch(*this);
  // A policy replaced during the read stops it: the new one is dirty and reads on its own.
  if (pPolicy->ReadFirst(this) != 0) {
    if (WEllipseObjectPolicyPrivate::ReadsWithOwnSteps(*pPolicy)) {
      // The module's own policies read with the object policy's ReadNext: its steps are taken
      // here, one node each, as the calls would take them, without a virtual call per node.
      if (!watch.Gone() && m_pPolicy == pPolicy) {
        ReadOwnSteps(*this, static_cast<WEllipseObjectPolicy&>(*pPolicy), watch, pPolicy);
      }
    } else {
      while (!watch.Gone() && m_pPolicy == pPolicy && pPolicy->ReadNext(this) != 0) {
      }
    }
  }
  if (watch.Gone()) {
    return false;
  }
  if (m_pPolicy == pPolicy) {
    pPolicy->SetDataDirty(0);
  }
  return true;
}

bool WEllipseDataSource::ApplyIfImmediate() {
  if (m_pPolicy == nullptr || m_bImmediateMode == 0 || m_ChangedFlags.AnyFlagSet() == 0) {
    return true;
  }
  // An apply asked for from inside a running one (a listener or a host call writing a value while
  // the running one replaces objects) would work on objects the running one is about to replace.
  // It waits: once the running apply has ended, the apply runs again with every flag then set.
  if (etc_detail::ApplyScope* pRunning = etc_detail::ApplyScope::RunningOn(this)) {
    pRunning->m_bApplyDeferred = true;
    return true;
  }
  bool bReadDeferred = false;
  bool bStale = false;
  bool bApplyAgain = true;
  // A listener that writes a new value at every replacement would make every pass ask for
  // another: the passes are capped.
  for (int nPass = 1; bApplyAgain; ++nPass) {
    WEllipseDataSourcePolicy* pPolicy = m_pPolicy;
    PolicyHold hold(pPolicy);
    etc_detail::ApplyScope running(*this, true);
    pPolicy->ApplyChanges(this);
    if (running.SourceGone()) {
      return false;
    }
    // The records were exchanged each on its own angles; the data source's own, once.
    if (running.m_bTurnOwed) {
      StoreValues(m_eEllipseType, 0, m_nEndingAngle, m_nStartingAngle);
    }
    // The records as the merges left them say where the objects disagree now, whatever each
    // merge wrote; an apply that wrote no record (the preferences) leaves the blank flags alone.
    if (running.AnyMerged()) {
      m_BlankFlags.ClearAllFlags();
      m_BlankFlags.SetFlag(eBlankEllipseType, running.TypeDiffers() ? 1 : 0);
      m_BlankFlags.SetFlag(eBlankStartingAngle, running.StartingDiffers() ? 1 : 0);
      m_BlankFlags.SetFlag(eBlankEndingAngle, running.EndingDiffers() ? 1 : 0);
      // A value the objects hold otherwise than written (an angle beyond a turn, an arc over
      // equal angles) is read back from them, so that the bar shows what they hold.
      bStale = !running.FirstReadsAs(m_eEllipseType, m_nStartingAngle, m_nEndingAngle);
    }
    bReadDeferred = bReadDeferred || running.m_bReadDeferred;
    // Writing the running apply's values again is harmless: every merge writes whole values.
    bApplyAgain = running.m_bApplyDeferred && m_pPolicy != nullptr && m_bImmediateMode != 0 &&
                  nPass < etc_detail::kMaxApplyPasses;
  }
  m_ChangedFlags.ClearAllFlags();
  if (bStale && m_pPolicy != nullptr) {
    MarkPolicy(1);
    bReadDeferred = true;
  }
  if (bReadDeferred) {
    return NotifyAllProperties();
  }
  return true;
}

void WEllipseDataSource::ApplyChanges() { ApplyIfImmediate(); }

void WEllipseDataSource::MarkAllDataAsChanged(int bChanged) {
  if (bChanged != 0) {
    m_ChangedFlags.SetAllFlags();
  } else {
    m_ChangedFlags.ClearAllFlags();
  }
}

int WEllipseDataSource::SetData(const ELLPATH& r, int bFirst) {
  if (bFirst != 0) {
    m_ChangedFlags.ClearAllFlags();
    m_BlankFlags.ClearAllFlags();
    StoreValues(EllipseTypeOf(r), 0, MirrorAngle(r.nEndAngle), MirrorAngle(r.nStartAngle));
    return 1;
  }
  if (m_BlankFlags.IsFlagSet(eBlankEllipseType) == 0 && EllipseTypeOf(r) != m_eEllipseType) {
    m_BlankFlags.SetFlag(eBlankEllipseType, 1);
  }
  // Angles are whole millionths, so "differ by at least 0.009" is plain inequality.
  if (m_BlankFlags.IsFlagSet(eBlankStartingAngle) == 0 && MirrorAngle(r.nEndAngle) != m_nStartingAngle) {
    m_BlankFlags.SetFlag(eBlankStartingAngle, 1);
  }
  if (m_BlankFlags.IsFlagSet(eBlankEndingAngle) == 0 && MirrorAngle(r.nStartAngle) != m_nEndingAngle) {
    m_BlankFlags.SetFlag(eBlankEndingAngle, 1);
  }
  return m_BlankFlags.AllFlagsSet() != 0 ? 0 : 1;
}

int WEllipseDataSource::SetData(const ELLIPSEPREFS& r, int bFirst) {
  if (bFirst == 0) {
    return 1;
  }
  m_ChangedFlags.ClearAllFlags();
  m_BlankFlags.ClearAllFlags();
  StoreValues(EllipseTypeOf(r), r.bClockwise, r.nStartingAngle, r.nEndingAngle);
  return 1;
}

void WEllipseDataSource::StoreValues(EEllipseType eType, int bClockwise, std::int32_t nStartingAngle,
                                     std::int32_t nEndingAngle) {
  m_eEllipseType = eType;
  m_bClockwise = bClockwise;
  m_nStartingAngle = nStartingAngle;
  m_nEndingAngle = nEndingAngle;
  etc_detail::CountValueWrite();
  // The pair a reversal left is no longer the reversed one.
  etc_detail::PendingReversal::End(this);
}

int WEllipseDataSource::MergeChangedData(ELLPATH& r) {
  // Read once: an apply merges into every selected object in turn.
  const bool bType = m_ChangedFlags.IsFlagSet(eChangedEllipseType) != 0;
  bool bStarting = m_ChangedFlags.IsFlagSet(eChangedStartingAngle) != 0;
  bool bEnding = m_ChangedFlags.IsFlagSet(eChangedEndingAngle) != 0;
  const bool bReverse = m_ChangedFlags.IsFlagSet(eChangedClockwise) != 0 && m_bClockwise != 0;
  // A reversal begun by an earlier merge on its own: this record too is exchanged on its own
  // angles, and takes only the angles the user changed. It lasts while the flags say so.
  const etc_detail::PendingReversal::Written* pReversed = etc_detail::PendingReversal::Of(this);
  if (pReversed != nullptr) {
    if (m_ChangedFlags.IsFlagSet(eChangedClockwise) != 0 && m_bClockwise == 0 && bStarting && bEnding) {
      bStarting = pReversed->bStarting;
      bEnding = pReversed->bEnding;
      std::swap(r.nStartAngle, r.nEndAngle);
    } else {
      etc_detail::PendingReversal::End(this);
    }
  }
  // The angles a picked kind gave the data source are the first object's; each record keeps its own.
  const etc_detail::KindChange* pKind = bType ? etc_detail::KindChange::Of(this) : nullptr;
  if (pKind != nullptr) {
    bStarting = bStarting && !pKind->SetStarting();
    bEnding = bEnding && !pKind->SetEnding();
  }
  if (bType) {
    r.bPie = m_eEllipseType == ePie ? 1 : 0;
    m_BlankFlags.SetFlag(eBlankEllipseType, 0);
  }
  if (bStarting) {
    r.nEndAngle = MirrorAngle(m_nStartingAngle);
    m_BlankFlags.SetFlag(eBlankStartingAngle, 0);
  }
  if (bEnding) {
    r.nStartAngle = MirrorAngle(m_nEndingAngle);
    m_BlankFlags.SetFlag(eBlankEndingAngle, 0);
  }
  if (pKind != nullptr) {
    SuitAnglesToKind(r);
  }
  // An object has no direction: a clockwise arc is written as the counter-clockwise arc between
  // the exchanged angles, each object's own (or the ones just written). Exchanging the data
  // source's angles here, and writing them into every object, would give every object the first
  // one's arc. Inside an apply the data source's own angles are exchanged once it has ended.
  if (bReverse) {
    std::swap(r.nStartAngle, r.nEndAngle);
    if (etc_detail::ApplyScope* pScope = etc_detail::ApplyScope::Of(this)) {
      pScope->m_bTurnOwed = true;
    } else {
      BeginReversal(bStarting, bEnding);
    }
  }
  if (pKind == nullptr && bType && m_eEllipseType == eEllipse && r.nStartAngle != r.nEndAngle) {
    m_ChangedFlags.SetFlag(eChangedStartingAngle, 1);
    m_ChangedFlags.SetFlag(eChangedEndingAngle, 1);
    r.nStartAngle = etc_detail::kWholeEllipseObjectAngle;
    r.nEndAngle = etc_detail::kWholeEllipseObjectAngle;
    m_BlankFlags.SetFlag(eBlankStartingAngle, 0);
    m_BlankFlags.SetFlag(eBlankEndingAngle, 0);
  }
  if (etc_detail::ApplyScope* pScope = etc_detail::ApplyScope::Of(this)) {
    pScope->Merged(r);
  }
  return 1;
}

void WEllipseDataSource::SuitAnglesToKind(ELLPATH& r) const {
  if (m_eEllipseType == eEllipse) {
    if (r.nStartAngle != r.nEndAngle) {
      r.nStartAngle = etc_detail::kWholeEllipseObjectAngle;
      r.nEndAngle = etc_detail::kWholeEllipseObjectAngle;
    }
  } else if (r.nStartAngle == r.nEndAngle) {
    // An object with no arc yet takes the one a single whole ellipse would be given.
    r.nStartAngle = MirrorAngle(etc_detail::kArcEndingAngle);
    r.nEndAngle = MirrorAngle(etc_detail::kArcStartingAngle);
  }
}

void WEllipseDataSource::BeginReversal(bool bStartingWritten, bool bEndingWritten) {
  // The pair is exchanged now, and flagged, so that whatever is merged next (another record, the
  // preferences) takes the reversed arc; the records after this one are still reversed on their
  // own angles. The blank flags follow the angles they belong to.
  const bool bStartingBlank = m_BlankFlags.IsFlagSet(eBlankStartingAngle) != 0;
  const bool bEndingBlank = m_BlankFlags.IsFlagSet(eBlankEndingAngle) != 0;
  StoreValues(m_eEllipseType, 0, m_nEndingAngle, m_nStartingAngle);
  m_ChangedFlags.SetFlag(eChangedStartingAngle, 1);
  m_ChangedFlags.SetFlag(eChangedEndingAngle, 1);
  m_BlankFlags.SetFlag(eBlankStartingAngle, bEndingBlank ? 1 : 0);
  m_BlankFlags.SetFlag(eBlankEndingAngle, bStartingBlank ? 1 : 0);
  // The user's ending angle is now the starting one, and the other way round.
  etc_detail::PendingReversal::Begin(this, {.bStarting = bEndingWritten, .bEnding = bStartingWritten});
}

int WEllipseDataSource::MergeChangedData(ELLIPSEPREFS& r) {
  if (m_ChangedFlags.IsFlagSet(eChangedEllipseType) != 0) {
    r.bArc = m_eEllipseType == ePie ? 0 : 1;
  }
  if (m_ChangedFlags.IsFlagSet(eChangedClockwise) != 0) {
    r.bClockwise = m_bClockwise;
  }
  if (m_ChangedFlags.IsFlagSet(eChangedStartingAngle) != 0) {
    r.nStartingAngle = m_nStartingAngle;
  }
  if (m_ChangedFlags.IsFlagSet(eChangedEndingAngle) != 0) {
    r.nEndingAngle = m_nEndingAngle;
  }
  if (m_ChangedFlags.IsFlagSet(eChangedEllipseType) != 0 && m_eEllipseType == eEllipse &&
      r.nStartingAngle != r.nEndingAngle) {
    r.nStartingAngle = etc_detail::kWholeEllipseToolAngle;
    r.nEndingAngle = etc_detail::kWholeEllipseToolAngle;
  }
  return 1;
}
