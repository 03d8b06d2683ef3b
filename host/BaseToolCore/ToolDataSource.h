// SPDX-License-Identifier: Apache-2.0
// The tool base's data-source classes: immediate mode and the tool's verdicts.
#pragma once

#include <BaseToolCore/Api.h>

class IQuilDocComponent;

/// Tool-wide state of a data source. Immediate mode, its first data member, is on in a new one.
/// Its constructors and destructor are the host's choice; the module reaches them only through
/// `WBaseDataSource`'s.
class BASETOOLCORE_API WToolDataSourceBase {
 public:
  WToolDataSourceBase();
  WToolDataSourceBase(const WToolDataSourceBase& other);
  WToolDataSourceBase& operator=(const WToolDataSourceBase& other);
  ~WToolDataSourceBase();

  /// Stores `bImmediate` and returns the previous value.
  int SetImmediateMode(int bImmediate);

  /// Nonzero while the active tool is in its pick state.
  static int IsValidPickState();
  /// Nonzero when the tool may take its values from `doc`.
  static int IsFriendlyState(IQuilDocComponent* doc);

  int m_bImmediateMode;
};

/// The base of every tool data source.
class BASETOOLCORE_API WBaseDataSource : public WToolDataSourceBase {
 public:
  WBaseDataSource();
  WBaseDataSource(const WBaseDataSource& other);
  virtual ~WBaseDataSource();
};
