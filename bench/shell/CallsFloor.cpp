// SPDX-License-Identifier: Apache-2.0
// The floor of the shell benchmark: the stand-in calls that ellipse-shell makes for its script of
// N `add ellipse` lines, then select all, set, undo, redo and get, made directly, with nothing read,
// parsed or printed. Run as a process of its own, as the shell is, so that both pay the same start,
// module load and teardown.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <hostsim/Application.h>
#include <hostsim/PropertyBar.h>

#include "session/ModuleHost.h"

namespace {

// Where the shell puts a node added without a place: the next slot of a row.
constexpr double kRowStep = 110;

int Fail(const char* what) {
  std::fprintf(stderr, "ellipse-shell-floor: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ellipse-shell-floor MODULE N\n");
    return 2;
  }
  const std::string_view count(argv[2]);
  long n = 0;
  if (std::from_chars(count.data(), count.data() + count.size(), n).ec != std::errc{} || n < 1) {
    return Fail("N must be a whole number of at least 1");
  }
  shell::ModuleHost host;
  if (std::optional<std::string> problem = host.Load(argv[1])) {
    return Fail(problem->c_str());
  }
  hostsim::PropertyBar& bar = *host.Bar();
  hostsim::Application& app = hostsim::Application::Instance();

  // `new`, and after every line the bar re-reads what was notified, as the shell's host loop does.
  hostsim::Document& doc = *app.NewDocument();
  bar.Flush();
  for (long i = 0; i < n; ++i) {
    // `add ellipse`: the shell finds the active document, then appends in the row's next slot.
    hostsim::Document& active = *app.ActiveDocument();
    hostsim::Geometry geometry{};
    geometry.cx = kRowStep * static_cast<double>(active.Nodes().size());
    active.AddEllipse(0, 0, false, geometry);
    bar.Flush();
  }

  // `select all`.
  app.ActiveDocument()->Select(doc.Nodes());
  bar.Flush();

  // `set StartingAngle 45`: the shell reads the kind before and after, and the angle back.
  const CString kind = L"ActiveEllipseType";
  const CString angle = L"StartingAngle";
  const hostsim::Value kindBefore = bar.Get(kind);
  if (bar.Set(angle, 45.0) != hostsim::BindStatus::kOk) {
    return Fail("the bar refused StartingAngle");
  }
  const hostsim::Value back = bar.Get(angle);
  const hostsim::Value kindAfter = bar.Get(kind);
  bar.Flush();

  // `undo`, `redo`, `get StartingAngle`.
  if (!app.ActiveDocument()->Undo()) {
    return Fail("nothing to undo");
  }
  bar.Flush();
  if (!app.ActiveDocument()->Redo()) {
    return Fail("nothing to redo");
  }
  bar.Flush();
  const hostsim::Value shown = bar.Get(angle);
  bar.Flush();

  // What the shell's last lines say, checked so that the floor cannot skip work unseen.
  const double* value = std::get_if<double>(&shown);
  if (doc.Nodes().size() != static_cast<std::size_t>(n) || back != shown || value == nullptr || *value != 45.0 ||
      kindBefore == kindAfter) {
    return Fail("the calls did not end as the shell's script does");
  }
  if (std::optional<std::string> problem = host.Unload()) {
    return Fail(problem->c_str());
  }
  return 0;
}
