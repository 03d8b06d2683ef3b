// SPDX-License-Identifier: Apache-2.0
// The ellipse tool's bound data source: the values the property bar shows and edits, read lazily
// through a policy, with changed and blank flags.
#pragma once

#include <BaseToolCore/ToolDataSource.h>
#include <EllipseToolCore/DataSourceTemplates.h>
#include <EllipseToolCore/EllipseRecords.h>
#include <EllipseToolCore/Export.h>
#include <TvoFrmWk/AppEvent.h>
#include <TvoUtils/CString.h>
#include <VgxCore/BitFlags.h>
#include <VgxCore/Records.h>

class WEllipseDataSource;
class WEllipseDataSourcePolicy;

extern template class ELLIPSETOOLCORE_API PartialDataSource<WEllipseDataSource>;
extern template class ELLIPSETOOLCORE_API DataSource<WEllipseDataSource>;

// Its host base AppEventListener has a destructor that is not virtual, by the host's design; the
// framework destroys the data source through IDataSource, whose destructor is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// The ellipse kind, direction, starting and ending angles with their entry limits, and their
/// enabled and blank states. Created by the framework through the registered factory, which owns
/// it; it holds one counted reference to its current policy.
class ELLIPSETOOLCORE_API WEllipseDataSource : public AppEventListener,
                                               public DataSource<WEllipseDataSource>,
                                               public WBaseDataSource {
 public:
  WEllipseDataSource();
  /// Member-wise; the copy shares the other's policy and takes its own reference.
  WEllipseDataSource(const WEllipseDataSource& other);
  /// Member-wise; the policy is replaced with a reference taken first, without notifying.
  WEllipseDataSource& operator=(const WEllipseDataSource& other);
  ~WEllipseDataSource() override;

  /// Runs the queued post-construction work (the property map), then installs the preference
  /// policy, dirty.
  void PostConstruct() override;
  /// Subscribes "NewDocument" and "CloseDocument"; a second call subscribes nothing.
  void InitEventMap() override;

  // State and change tracking.

  /// Replaces the policy (null allowed) and marks the data dirty: the old policy is marked dirty
  /// and released, the new one marked dirty; listeners are told once, after the new one is in
  /// place, when either was clean.
  void SetDataSourcePolicy(WEllipseDataSourcePolicy* pPolicy);
  /// The current policy; no reference is taken for the caller.
  [[nodiscard]] WEllipseDataSourcePolicy* GetDataSourcePolicy();
  /// Marks the policy dirty or clean; notifies the fourteen properties when the data becomes stale.
  void SetDataDirty(int bDirty);
  /// In immediate mode, hands the changed values to the policy and clears both flag sets.
  void ApplyChanges();
  void MarkAllDataAsChanged(int bChanged);
  /// The changed-flag set; the caller may read and change it.
  [[nodiscard]] WBitFlags* GetChangedDataFlags();
  /// The blank-flag set; the caller may read and change it.
  [[nodiscard]] WBitFlags* GetBlankDataFlags();

  /// Takes an object's values (`bFirst`) or compares them, setting blank flags. False when every
  /// blank flag is set: further records cannot change anything.
  int SetData(const ELLPATH& r, int bFirst);
  /// Takes the preference values when `bFirst`; always true.
  int SetData(const ELLIPSEPREFS& r, int bFirst);
  /// Writes the changed values into `r` in the object convention; a clockwise direction exchanges
  /// `r`'s own two angles (after writing the changed ones). Within an apply every record is
  /// exchanged and the data source's own angles once the apply has ended. A merge on its own
  /// exchanges them at once and sets both angle flags, and every record merged after it, until
  /// the values are written or the flags cleared, is still exchanged on its own angles. While a
  /// kind picked with "ActiveEllipseType" is applied, each record keeps its own angles where they
  /// suit the kind. Always true.
  int MergeChangedData(ELLPATH& r);
  /// Writes the changed values into `r` in the tool convention; always true.
  int MergeChangedData(ELLIPSEPREFS& r);

  // Bound properties. Getters bring the values up to date first.

  CString GetActiveEllipseType();
  /// "EllipseType", "PieType" or "ArcType", compared exactly; anything else changes nothing.
  void SetActiveEllipseType(const CString& strType);
  EEllipseType GetEllipseType();
  void SetEllipseType(const EEllipseType& eType);
  int GetEllipseItemEnable();
  int GetEllipseTypeBlank();
  int GetPieTypeBlank();
  int GetArcTypeBlank();
  int GetClockwiseChecked();
  void SetClockwiseChecked(const int& bClockwise);
  int GetClockwiseEnable();
  double GetStartingAngle();
  /// Degrees, clamped by the entry limits and to what 32-bit millionths hold; NaN is ignored.
  void SetStartingAngle(const double& dAngle);
  int GetStartingAngleBlank();
  double GetEndingAngle();
  void SetEndingAngle(const double& dAngle);
  int GetEndingAngleBlank();
  double GetMinStartingEndingAngle();
  /// NaN is ignored; the other limit and stored angles are not checked.
  void SetMinStartingEndingAngle(const double& dLimit);
  double GetMaxStartingEndingAngle();
  void SetMaxStartingEndingAngle(const double& dLimit);
  int GetAngleUnit();
  /// Copies the six values of `pOther` through the setters, without applying; null does nothing.
  void CopyFrom(WEllipseDataSource* pOther);

  // Apply-as-default commands and document events.

  void OnEllipseTypeApplyAsDefault();
  void OnStartingEndingAngleApplyAsDefault();
  void OnStartingAngleApplyAsDefault();
  void OnEndingAngleApplyAsDefault();
  void OnClockwiseApplyAsDefault();
  void OnNewOrCloseDocument();

  /// Registers the fourteen properties and three commands with the framework, once.
  void FillDataSourceMap();

 protected:
  /// The lazy read through the policy.
  void ValidateData();

 private:
  // The module's own helpers: hidden, so that only the members above leave the library.
  template <class R>
  ELLIPSETOOLCORE_LOCAL void AddProperty(const wchar_t* pszName, const TvoUtils::DelegateMemento& getter,
                                         const TvoUtils::DelegateMemento& setter);
  /// The lazy read; false when the data source was destroyed during it, and must not be touched.
  ELLIPSETOOLCORE_LOCAL bool Refresh();
  /// The apply step of every setter: hands the changed values to the policy in immediate mode.
  /// This and the two notifiers return false when the data source was destroyed meanwhile.
  ELLIPSETOOLCORE_LOCAL bool ApplyIfImmediate();
  ELLIPSETOOLCORE_LOCAL bool NotifyAllProperties();
  ELLIPSETOOLCORE_LOCAL bool Notify(int nProperty);
  /// Marks the current policy (which must be set) dirty or clean; returns whether it was dirty.
  ELLIPSETOOLCORE_LOCAL int MarkPolicy(int bDirty);
  /// The one writer of the kind, the direction and the angles: the apply loops' merge plan
  /// reuses one record's merge for the records alike after it only while no value was written.
  ELLIPSETOOLCORE_LOCAL void StoreValues(EEllipseType eType, int bClockwise, std::int32_t nStartingAngle,
                                         std::int32_t nEndingAngle);
  ELLIPSETOOLCORE_LOCAL void SetAngle(bool bStarting, double dAngle);
  /// While a picked kind is applied: equal angles for a whole ellipse, an arc where there is none.
  ELLIPSETOOLCORE_LOCAL void SuitAnglesToKind(ELLPATH& r) const;
  /// A merge outside any apply reversed a record: the data source takes the reversed pair.
  ELLIPSETOOLCORE_LOCAL void BeginReversal(bool bStartingWritten, bool bEndingWritten);
  ELLIPSETOOLCORE_LOCAL void SetLimit(double& dLimit, unsigned char nFlag, double dValue, int nProperty);

  WEllipseDataSourcePolicy* m_pPolicy = nullptr;
  WBitFlags m_ChangedFlags;
  WBitFlags m_BlankFlags{3};
  EEllipseType m_eEllipseType = eEllipse;
  int m_bClockwise = 0;
  std::int32_t m_nStartingAngle = 0;
  std::int32_t m_nEndingAngle = 0;
  double m_dMinStartingEndingAngle = -360.0;
  double m_dMaxStartingEndingAngle = 360.0;

  static const CString m_kstrEllipseType;
  static const CString m_kstrPieType;
  static const CString m_kstrArcType;
};
#pragma GCC diagnostic pop

/// The ellipse data source in `pContext` under its registered name, or null. Inline, as the
/// module exports no free function but its entry point.
inline WEllipseDataSource* GetEllipseDataSource(DataContext* pContext) {
  return etc_detail::FindDataSource<WEllipseDataSource>(pContext);
}
