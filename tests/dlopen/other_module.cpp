// SPDX-License-Identifier: Apache-2.0
// Another module of the host's, built from the module's installed headers: a policy class of its
// own, derived from the module's object policy, and the module's own object policy made here.
// Plain C names, so that a host that dlopens it finds them with dlsym.
#include <EllipseToolCore/WEllipseDataSource.h>
#include <EllipseToolCore/WEllipseObjectPolicy.h>

namespace {

// Its virtual table and destructor are this library's code.
class OwnPolicy final : public WEllipseObjectPolicy {};

}  // namespace

#define OTHER_MODULE_API extern "C" __attribute__((visibility("default")))

/// A policy of this library's class.
OTHER_MODULE_API WEllipseDataSourcePolicy* OtherModuleOwnPolicy() { return new OwnPolicy; }

/// A policy of the module's class, made through this library.
OTHER_MODULE_API WEllipseDataSourcePolicy* OtherModuleModulePolicy() {
  return WEllipseObjectPolicy::CreatePolicy(nullptr, 0);
}

/// Gives the ellipse data source of `pContext` the policy; false when there is no such data source.
OTHER_MODULE_API bool OtherModuleInstall(DataContext* pContext, WEllipseDataSourcePolicy* pPolicy) {
  WEllipseDataSource* pSource = GetEllipseDataSource(pContext);
  if (pSource == nullptr) {
    return false;
  }
  pSource->SetDataSourcePolicy(pPolicy);
  return true;
}
