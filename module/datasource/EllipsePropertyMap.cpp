// SPDX-License-Identifier: Apache-2.0
// The property map: every bound property, setter and command under its name, with its type.
#include <EllipseToolCore/WEllipseDataSource.h>
#include <binding/RuntimeType.h>
#include <datasource/PropertyNames.h>

using TvoUtils::DelegateMemento;
using TvoUtils::MakeMemento;

// Publishes the data source's properties and commands by name, so that they can be reached through
// delegates and runtime types. One property name yields a "get_" delegate, a "put_" delegate when
// a setter is given, and an entry for the value type. FillDataSourceMap supplies the names and the
// delegates, all bound to this instance, and registers the commands directly under their plain
// names, with no prefix and no value type.
template <class R>
void WEllipseDataSource::AddProperty(const wchar_t* pszName, const DelegateMemento& getter,
                                     const DelegateMemento& setter) {
  const CString strName(pszName);
  _AddDelegate(L"get_" + strName, getter, RuntimeType<R()>());
  // A const type marks the property as read-only; a setter switches it to the plain type below.
  // The angle unit, which has no setter, is registered as const int.
  const runtime_type_base* pType = &RuntimeType<const R>();
  if (!setter.IsEmpty()) {
    // The signature matches the setters, which take their value by const reference.
    _AddDelegate(L"put_" + strName, setter, RuntimeType<void(const R&)>());
    pType = &RuntimeType<R>();
  }
  _AddType(strName, *pType);
}

void WEllipseDataSource::FillDataSourceMap() {
  using namespace etc_detail;
  using Self = WEllipseDataSource;
  // An empty memento in the setter's place is what AddProperty tests to leave out the "put_"
  // entry.
  const DelegateMemento none;
  // The type argument cannot be deduced from the mementos, so it has to be kept equal to the
  // getter's return type by hand.
  AddProperty<CString>(kPropertyNames[kActiveEllipseType], MakeMemento<&Self::GetActiveEllipseType>(this),
                       MakeMemento<&Self::SetActiveEllipseType>(this));
  AddProperty<int>(kPropertyNames[kEllipseItemEnable], MakeMemento<&Self::GetEllipseItemEnable>(this), none);
  AddProperty<int>(kPropertyNames[kEllipseTypeBlank], MakeMemento<&Self::GetEllipseTypeBlank>(this), none);
  AddProperty<int>(kPropertyNames[kPieTypeBlank], MakeMemento<&Self::GetPieTypeBlank>(this), none);
  AddProperty<int>(kPropertyNames[kArcTypeBlank], MakeMemento<&Self::GetArcTypeBlank>(this), none);
  AddProperty<int>(kPropertyNames[kClockwiseChecked], MakeMemento<&Self::GetClockwiseChecked>(this),
                   MakeMemento<&Self::SetClockwiseChecked>(this));
  AddProperty<int>(kPropertyNames[kClockwiseEnable], MakeMemento<&Self::GetClockwiseEnable>(this), none);
  // The same index names the property here and in the setters' Notify calls.
  AddProperty<double>(kPropertyNames[kStartingAngle], MakeMemento<&Self::GetStartingAngle>(this),
                      MakeMemento<&Self::SetStartingAngle>(this));
  AddProperty<int>(kPropertyNames[kStartingAngleBlank], MakeMemento<&Self::GetStartingAngleBlank>(this), none);
  AddProperty<double>(kPropertyNames[kEndingAngle], MakeMemento<&Self::GetEndingAngle>(this),
                      MakeMemento<&Self::SetEndingAngle>(this));
  AddProperty<int>(kPropertyNames[kEndingAngleBlank], MakeMemento<&Self::GetEndingAngleBlank>(this), none);
  AddProperty<double>(kPropertyNames[kMinStartingEndingAngle], MakeMemento<&Self::GetMinStartingEndingAngle>(this),
                      MakeMemento<&Self::SetMinStartingEndingAngle>(this));
  AddProperty<double>(kPropertyNames[kMaxStartingEndingAngle], MakeMemento<&Self::GetMaxStartingEndingAngle>(this),
                      MakeMemento<&Self::SetMaxStartingEndingAngle>(this));
  AddProperty<int>(kPropertyNames[kAngleUnit], MakeMemento<&Self::GetAngleUnit>(this), none);

  _AddDelegate(L"EllipseTypeApplyAsDefault", MakeMemento<&Self::OnEllipseTypeApplyAsDefault>(this),
               RuntimeType<void()>());
  // One command covers both angles; the handlers for the single angles get no entry of their own
  // and run through this one.
  _AddDelegate(L"StartingEndingAngleApplyAsDefault", MakeMemento<&Self::OnStartingEndingAngleApplyAsDefault>(this),
               RuntimeType<void()>());
  _AddDelegate(L"ClockwiseApplyAsDefault", MakeMemento<&Self::OnClockwiseApplyAsDefault>(this), RuntimeType<void()>());
}
