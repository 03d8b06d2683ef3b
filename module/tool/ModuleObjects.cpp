// The module's load-time objects, kept in one translation unit so that their order is the order
// written here: the kind keywords first, then the store of the registered name, then the factory,
// which registers itself; unload destroys them in reverse, so the name outlives the factory's
// unregistration, during which the registrar may still ask the factory for it.
#include <EllipseToolCore/WEllipseDataSource.h>
#include <binding/DataSourceTemplateMembers.h>

const CString WEllipseDataSource::m_kstrEllipseType = L"EllipseType";
const CString WEllipseDataSource::m_kstrPieType = L"PieType";
const CString WEllipseDataSource::m_kstrArcType = L"ArcType";

namespace {

// Filled on the first name query behind a plain flag: the first query must not race another.
struct RegisteredNameStore {
  RegisteredNameStore() {}  // NOLINT: a constructor of its own keeps the object in the order above
  CString strName;
  bool bBuilt = false;
};
RegisteredNameStore g_RegisteredName;

}  // namespace

template <>
const wchar_t* etc_detail::RegisteredName<WEllipseDataSource>() {
  if (!g_RegisteredName.bBuilt) {
    g_RegisteredName.strName = RegisteredNameFromTypeName(typeid(WEllipseDataSource).name());
    g_RegisteredName.bBuilt = true;
  }
  return g_RegisteredName.strName.c_str();
}

DataSourceFactory<WEllipseDataSource> g_EllipseDataSourceFactory(L"frame");
