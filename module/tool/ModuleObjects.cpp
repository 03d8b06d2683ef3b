// SPDX-License-Identifier: Apache-2.0
// The module's load-time objects, kept in one translation unit so that their order is the order
// written here: the kind keywords first, then the store of the registered name, then the factory,
// which registers itself; unload destroys them in reverse, so the name outlives the factory's
// unregistration, during which the registrar may still ask the factory for it.
#include <EllipseToolCore/WEllipseDataSource.h>
#include <binding/DataSourceTemplateMembers.h>

#include <mutex>

const CString WEllipseDataSource::m_kstrEllipseType = L"EllipseType";
const CString WEllipseDataSource::m_kstrPieType = L"PieType";
const CString WEllipseDataSource::m_kstrArcType = L"ArcType";

namespace {

// Filled on the first name query, once even when data sources on two threads ask at once.
struct RegisteredNameStore {
  RegisteredNameStore() {}  // NOLINT: a constructor of its own keeps the object in the order above
  CString strName;
  std::once_flag built;
};
RegisteredNameStore g_RegisteredName;

}  // namespace

template <>
const wchar_t* etc_detail::RegisteredName<WEllipseDataSource>() {
  std::call_once(g_RegisteredName.built,
                 [] { g_RegisteredName.strName = RegisteredNameFromTypeName(typeid(WEllipseDataSource).name()); });
  return g_RegisteredName.strName.c_str();
}

DataSourceFactory<WEllipseDataSource> g_EllipseDataSourceFactory(L"frame");
