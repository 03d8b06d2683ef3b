// SPDX-License-Identifier: Apache-2.0
// The stand-in application prepared for one benchmark: a document of ellipses, all selected, and
// the module's data source created through the framework with a property bar bound to the fourteen
// properties by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <TvoUtils/CString.h>
#include <hostsim/Application.h>
#include <hostsim/PropertyBar.h>

class WEllipseDataSource;

namespace bench {

/// The fourteen bound property names, as a host's property bar knows them.
inline constexpr const wchar_t* kBoundProperties[] = {
    L"ActiveEllipseType", L"EllipseItemEnable",      L"EllipseTypeBlank",       L"PieTypeBlank",       L"ArcTypeBlank",
    L"ClockwiseChecked",  L"ClockwiseEnable",        L"StartingAngle",          L"StartingAngleBlank", L"EndingAngle",
    L"EndingAngleBlank",  L"MinStartingEndingAngle", L"MaxStartingEndingAngle", L"AngleUnit",
};
inline constexpr std::size_t kBoundPropertyCount = std::size(kBoundProperties);

/// The object-convention angles every ellipse of a document starts with: an arc from 30 to 300
/// degrees.
inline constexpr std::int32_t kStartAngle = 30000000;
inline constexpr std::int32_t kEndAngle = 300000000;

enum class Selection {
  kIdentical,      ///< N equal arcs: no value becomes blank, every record is read
  kSecondDiffers,  ///< as kIdentical, but the second is a pie with other angles
};

/// One benchmark's application. Construction resets the stand-in; destruction resets it again
/// and puts the component's handler back in the event table.
class World {
 public:
  World(std::size_t nEllipses, Selection selection);
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World();

  /// Empty when the world was built; otherwise what went wrong, for `SkipWithError`.
  [[nodiscard]] const std::string& Error() const { return m_strError; }
  [[nodiscard]] hostsim::Document& Doc() const { return *m_pDoc; }
  [[nodiscard]] WEllipseDataSource* Source() const { return m_pSource; }
  [[nodiscard]] hostsim::PropertyBar& Bar() const { return *m_pBar; }

  /// Raises "SelectionChange" and lets the bar re-read what it was told to; returns how many
  /// properties it re-read.
  std::size_t Refresh();

 private:
  std::string m_strError;
  hostsim::Document* m_pDoc = nullptr;
  WEllipseDataSource* m_pSource = nullptr;
  std::unique_ptr<hostsim::PropertyBar> m_pBar;
};

/// The host's own unavoidable reading of the active document's selection, which any refresh of a
/// property bar must do: the selected nodes, and per node the kind, the record, a copy of it and
/// a comparison with the first.
void HostRead();

/// Heap bytes per ellipse held by the process, the document and, when it takes part, the module.
double HeapPerEllipse(std::size_t nEllipses);

/// Lets the tool component hear "SelectionChange" or takes its handler out of the event table.
void SetComponentListening(bool bListening);

/// The name "SelectionChange", built once, so that raising the event costs the host no string.
const CString& SelectionChangeName();

}  // namespace bench
