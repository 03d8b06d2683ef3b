// The ellipse tool's bound data source: the values the property bar shows and edits, read lazily
// through a policy, with changed and blank flags.
#pragma once

#include <BaseToolCore/ToolDataSource.h>
#include <TvoFrmWk/AppEvent.h>
#include <TvoUtils/CString.h>
#include <VgxCore/BitFlags.h>
#include <VgxCore/Records.h>
#include <EllipseToolCore/DataSourceTemplates.h>
#include <EllipseToolCore/Export.h>
#include <EllipseToolCore/EllipseRecords.h>

class WEllipseDataSource;
class WEllipseDataSourcePolicy;

extern template class ELLIPSETOOLCORE_API PartialDataSource<WEllipseDataSource>;
extern template class ELLIPSETOOLCORE_API DataSource<WEllipseDataSource>;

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

  /// Tells whoever holds one whether the data source was destroyed meanwhile: a listener may have
  /// the framework destroy it from inside one of its own notifications, and code that called out
  /// must then touch it no more. Watches live on the stack and end in the reverse order they began.
  class LifeWatch {
   public:
    explicit LifeWatch(WEllipseDataSource& source) : m_pSource(&source), m_pPrev(source.m_pWatches) {
      source.m_pWatches = this;
    }
    LifeWatch(const LifeWatch&) = delete;
    LifeWatch& operator=(const LifeWatch&) = delete;
    ~LifeWatch() {
      if (!m_bGone) {
        m_pSource->m_pWatches = m_pPrev;
      }
    }
    [[nodiscard]] bool Gone() const { return m_bGone; }

   private:
    friend class WEllipseDataSource;
    WEllipseDataSource* m_pSource;
    LifeWatch* m_pPrev;
    bool m_bGone = false;
  };

  // State and change tracking.

  /// Replaces the policy (null allowed) and marks the data dirty: the old policy is marked dirty
  /// and released, the new one marked dirty; listeners are told once, after the new one is in
  /// place, when either was clean.
  void SetDataSourcePolicy(WEllipseDataSourcePolicy* pPolicy);
  /// The current policy; no reference is taken for the caller.
  [[nodiscard]] WEllipseDataSourcePolicy* GetDataSourcePolicy() const { return m_pPolicy; }
  /// Marks the policy dirty or clean; notifies the fourteen properties when the data becomes stale.
  void SetDataDirty(int bDirty);
  /// In immediate mode, hands the changed values to the policy and clears both flag sets.
  void ApplyChanges();
  void MarkAllDataAsChanged(int bChanged);
  [[nodiscard]] WBitFlags* GetChangedDataFlags() { return &m_ChangedFlags; }
  [[nodiscard]] WBitFlags* GetBlankDataFlags() { return &m_BlankFlags; }

  /// Takes an object's values (`bFirst`) or compares them, setting blank flags. False when every
  /// blank flag is set: further records cannot change anything.
  int SetData(const ELLPATH& r, int bFirst);
  /// Takes the preference values when `bFirst`; always true.
  int SetData(const ELLIPSEPREFS& r, int bFirst);
  /// Writes the changed values into `r` in the object convention; always true.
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
  class ApplyScope;

  template <class R>
  void AddProperty(const wchar_t* pszName, const TvoUtils::DelegateMemento& getter,
                   const TvoUtils::DelegateMemento& setter);
  /// The apply step of every setter: hands the changed values to the policy in immediate mode.
  /// This and the two notifiers return false when the data source was destroyed meanwhile.
  bool ApplyIfImmediate();
  bool NotifyAllProperties();
  bool Notify(int nProperty);
  /// Marks the current policy (which must be set) dirty or clean; returns whether it was dirty.
  int MarkPolicy(int bDirty);
  void SetAngle(std::int32_t& nAngle, unsigned char nFlag, double dAngle, int nProperty);
  void SetLimit(double& dLimit, unsigned char nFlag, double dValue, int nProperty);

  WEllipseDataSourcePolicy* m_pPolicy = nullptr;
  WBitFlags m_ChangedFlags;
  WBitFlags m_BlankFlags{3};
  EEllipseType m_eEllipseType = eEllipse;
  int m_bClockwise = 0;
  std::int32_t m_nStartingAngle = 0;
  std::int32_t m_nEndingAngle = 0;
  double m_dMinStartingEndingAngle = -360.0;
  double m_dMaxStartingEndingAngle = 360.0;

  // A read that a listener asked for while an apply was running waits for the apply to end, so
  // that it cannot clear the changed flags that the remaining objects still need.
  int m_nApplyDepth = 0;
  bool m_bReadDeferred = false;
  LifeWatch* m_pWatches = nullptr;  // this object's own, never copied

  static const CString m_kstrEllipseType;
  static const CString m_kstrPieType;
  static const CString m_kstrArcType;
};

/// The ellipse data source in `pContext` under its registered name, or null.
ELLIPSETOOLCORE_API WEllipseDataSource* GetEllipseDataSource(DataContext* pContext);
