// SPDX-License-Identifier: Apache-2.0
// The policy base: where the data source's values come from and where its changes go.
#pragma once

#include <cstdint>
#include <utility>

#include <BaseToolCore/DataSourcePolicy.h>
#include <EllipseToolCore/Export.h>

class WEllipseDataSource;

/// Which policy a policy object is.
enum EDataSourcePolicyType : std::int32_t {
  ePolicySelection = 0,
  ePolicyPreference = 1,
  ePolicyObject = 2,
};

/// A reference-counted strategy that the data source drives: `ReadFirst`, then `ReadNext` while
/// it returns nonzero, then the data source marks it clean; `ApplyChanges` writes the changed
/// values. Every operation accepts a null data source and then reads and writes nothing.
/// A new policy has no reference; the data source takes the first and `Release` frees it.
class ELLIPSETOOLCORE_API WEllipseDataSourcePolicy : public WBaseDataSourcePolicy {
 public:
  ~WEllipseDataSourcePolicy() override;

  virtual EDataSourcePolicyType GetPolicyType() = 0;
  /// Begins a read with the first record; nonzero when `ReadNext` must follow.
  virtual int ReadFirst(WEllipseDataSource* pSource) = 0;
  /// Compares one further record; zero when the read is over.
  virtual int ReadNext(WEllipseDataSource* pSource) = 0;
  /// Writes the data source's changed values into the policy's records.
  virtual int ApplyChanges(WEllipseDataSource* pSource) = 0;

 protected:
  /// A new T, or null when it cannot be made: creation never lets an exception out.
  template <class T, class... A>
  static WEllipseDataSourcePolicy* NewOrNull(A&&... args) noexcept {
    try {
      return new T(std::forward<A>(args)...);
    } catch (...) {
      return nullptr;
    }
  }

  WEllipseDataSourcePolicy() = default;
  WEllipseDataSourcePolicy(const WEllipseDataSourcePolicy& other) = default;
  WEllipseDataSourcePolicy& operator=(const WEllipseDataSourcePolicy& other) = default;
};
