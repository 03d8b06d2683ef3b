// SPDX-License-Identifier: Apache-2.0
// The preference policy: the application's ellipse defaults, one record read and written whole.
#pragma once

#include <EllipseToolCore/WEllipseDataSourcePolicy.h>

/// Reads and writes the application's ELLIPSEPREFS. Without a preferences object it reads and
/// writes nothing.
class ELLIPSETOOLCORE_API WEllipsePreferencePolicy : public WEllipseDataSourcePolicy {
 public:
  WEllipsePreferencePolicy();
  WEllipsePreferencePolicy(const WEllipsePreferencePolicy& other);
  WEllipsePreferencePolicy& operator=(const WEllipsePreferencePolicy& other);
  ~WEllipsePreferencePolicy() override;

  /// A new preference policy, or null.
  static WEllipseDataSourcePolicy* CreatePolicy();

  EDataSourcePolicyType GetPolicyType() override;
  /// Loads the preferences; always 0, as there is one record.
  int ReadFirst(WEllipseDataSource* pSource) override;
  /// Always 0, and does nothing.
  int ReadNext(WEllipseDataSource* pSource) override;
  /// Writes the changed fields over the current preferences; always 1.
  int ApplyChanges(WEllipseDataSource* pSource) override;
};
