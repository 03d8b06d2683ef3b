// SPDX-License-Identifier: Apache-2.0
// The tool base's policy class: a reference-counted object with a dirty mark.
#pragma once

#include <BaseToolCore/Api.h>
#include <TvoUtils/RefCount.h>

class WBaseDataSourcePolicy;
// `Release` is defined once, by the tool base.
extern template class BASETOOLCORE_API TvoUtils::solo_refcount_helper<WBaseDataSourcePolicy, 0>;

/// A data-source policy. A new one has reference count 0; whether it starts dirty is the host's
/// choice, so its user marks it dirty itself.
class BASETOOLCORE_API WBaseDataSourcePolicy : public TvoUtils::solo_refcount_helper<WBaseDataSourcePolicy, 0> {
 public:
  WBaseDataSourcePolicy();
  WBaseDataSourcePolicy(const WBaseDataSourcePolicy& other);
  WBaseDataSourcePolicy& operator=(const WBaseDataSourcePolicy& other);
  virtual ~WBaseDataSourcePolicy();

  virtual int IsDataDirty();
  virtual void SetDataDirty(int bDirty);

 protected:
  int m_bDataDirty;
};
