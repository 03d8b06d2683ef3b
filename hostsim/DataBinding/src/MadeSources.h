// SPDX-License-Identifier: Apache-2.0
// What the stand-in's data-binding framework remembers of the data sources alive, so that a
// host's misuse of one (an unload that outlives it, a use after its destruction) is named.
#pragma once

#include <string>
#include <string_view>

class IDataSource;
class IDataSourceFactory;

namespace hostsim::detail {

/// Whether `source` is a data source that has been built and not yet destroyed. Compares the
/// address only: the object behind a dead pointer is never touched.
bool IsLiveSource(const IDataSource* source);

/// Called by the registrar as `factory` unregisters, which for a module's factory means the
/// module is being unloaded: every data source it made and that is still alive would be destroyed
/// later by code that is gone. Reports them as one violation and lets their providers forget them,
/// so that nothing calls into the unloaded module afterwards.
void CheckNothingOutlives(const IDataSourceFactory* factory);

/// Why the registrar has no factory for `name` in the context `contextName`: none registered yet
/// (the module not loaded), the name registered only for other contexts, or the context's names.
std::string WhyNoFactory(std::wstring_view name, std::wstring_view contextName);

/// `text` as it may appear in a violation message: printable ASCII kept, anything else as '?'.
inline std::string Narrow(std::wstring_view text) {
  std::string narrow;
  for (wchar_t c : text) {
    narrow += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  return narrow;
}

}  // namespace hostsim::detail
