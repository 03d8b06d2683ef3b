// SPDX-License-Identifier: Apache-2.0
// The smallest host of the ellipse tool's module, every step from load to unload: it loads the
// installed module into the stand-in host, lets the framework create the data source by name,
// binds a property bar to it, selects two ellipses, edits their starting angle, undoes the edit
// and unloads the module. docs/embedding.md explains each step; its code blocks are this file.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <variant>

#include <TvoUtils/Component.h>
#include <hostsim/Application.h>
#include <hostsim/Events.h>
#include <hostsim/PropertyBar.h>

namespace {

const wchar_t* const kProperties[] = {
    L"ActiveEllipseType", L"EllipseItemEnable",      L"EllipseTypeBlank",       L"PieTypeBlank",       L"ArcTypeBlank",
    L"ClockwiseChecked",  L"ClockwiseEnable",        L"StartingAngle",          L"StartingAngleBlank", L"EndingAngle",
    L"EndingAngleBlank",  L"MinStartingEndingAngle", L"MaxStartingEndingAngle", L"AngleUnit"};
const wchar_t* const kCommands[] = {L"EllipseTypeApplyAsDefault", L"StartingEndingAngleApplyAsDefault",
                                    L"ClockwiseApplyAsDefault"};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "example-host: %s\n", why.c_str());
  std::exit(1);
}

void Check(bool ok, const std::string& what) {
  if (!ok) {
    Fail(what);
  }
}

std::string Narrow(const wchar_t* text) { return std::string(text, text + std::wcslen(text)); }

double Angle(hostsim::PropertyBar& bar, const wchar_t* name) {
  hostsim::BindStatus status = hostsim::BindStatus::kNotBound;
  const hostsim::Value value = bar.Get(name, &status);
  Check(status == hostsim::BindStatus::kOk && std::holds_alternative<double>(value), "cannot read " + Narrow(name));
  return std::get<double>(value);
}

void ShowObjects(const hostsim::Document& doc) {
  for (const hostsim::Node* node : doc.Nodes()) {
    std::printf("  object %d: start %d, end %d (millionths of a degree)\n", node->number,
                node->record.ellpath.nStartAngle, node->record.ellpath.nEndAngle);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : ETC_MODULE_PATH;

  // 1. Load. The module brings in by their SONAMEs the host libraries this program has not loaded.
  std::printf("load %s\n", path);
  void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    Fail(std::string("dlopen: ") + ::dlerror());
  }

  // 2. The component, and the host's first call of it.
  using CreateComponent = ITavloCmn_Component* (*)();
  auto create = reinterpret_cast<CreateComponent>(::dlsym(library, "CreateQuilCoreComponent"));
  Check(create != nullptr, "the module has no CreateQuilCoreComponent");
  ITavloCmn_Component* component = create();
  Check(component != nullptr, "no component");
  Check(component->InitComponent(0) == 0, "InitComponent asked for more than this host offers");
  std::printf("component \"%s\"\n", Narrow(component->GetComponentName().c_str()).c_str());

  // 3. The framework initialises and registers the listeners it knows: here, the component.
  hostsim::InitPendingListeners();

  // 4. The data source, made by the framework through the module's factory, by name.
  hostsim::Application& app = hostsim::Application::Instance();
  IDataSource* source = app.FrameContext().CreateDataSource(L"WEllipseDataSource");
  Check(source != nullptr, "the framework made no WEllipseDataSource in the frame's context");
  hostsim::InitPendingListeners();  // the data source listens to document events
  std::printf("create data source \"%s\" in the context \"frame\"\n", Narrow(source->GetDataSourceName()).c_str());

  // 5. The property bar, bound by name.
  std::optional<hostsim::PropertyBar> bar;
  bar.emplace(source);
  for (const wchar_t* name : kProperties) {
    Check(bar->BindProperty(name) == hostsim::BindStatus::kOk, "cannot bind property " + Narrow(name));
  }
  for (const wchar_t* name : kCommands) {
    Check(bar->BindCommand(name) == hostsim::BindStatus::kOk, "cannot bind command " + Narrow(name));
  }
  std::printf("bind the property bar: %zu properties, %zu commands\n", std::size(kProperties), std::size(kCommands));

  // 6. Select, edit, undo: the user's part.
  hostsim::Document* doc = app.NewDocument();
  doc->AddEllipse(0, 90000000, false);
  doc->AddEllipse(0, 180000000, false);
  doc->Select({doc->FindNode(1), doc->FindNode(2)});
  std::printf("select two arcs that disagree: StartingAngle %g (blank %d), EndingAngle %g\n",
              Angle(*bar, L"StartingAngle"), std::get<int>(bar->Get(L"StartingAngleBlank")),
              Angle(*bar, L"EndingAngle"));

  Check(bar->Set(L"StartingAngle", 45.0) == hostsim::BindStatus::kOk, "cannot write StartingAngle");
  std::printf("edit StartingAngle to 45: it reads %g, and the objects hold\n", Angle(*bar, L"StartingAngle"));
  ShowObjects(*doc);
  Check(doc->FindNode(1)->record.ellpath.nEndAngle == 315000000, "the edit did not reach the objects");
  Check(doc->FindNode(2)->record.ellpath.nEndAngle == 315000000, "the edit did not reach every object");

  Check(doc->Undo(), "nothing to undo");
  std::printf("undo: StartingAngle %g (blank %d), and the objects hold\n", Angle(*bar, L"StartingAngle"),
              std::get<int>(bar->Get(L"StartingAngleBlank")));
  ShowObjects(*doc);
  Check(doc->FindNode(1)->record.ellpath.nEndAngle == 90000000, "undo did not restore the objects");
  Check(doc->FindNode(2)->record.ellpath.nEndAngle == 180000000, "undo did not restore every object");

  // 7. Unload, in the reverse order: the bar, the framework's data sources, the component, the library.
  bar.reset();
  app.FrameContext().DestroyAll();
  Check(component->ExitComponent() == 0, "ExitComponent reported a problem");
  if (::dlclose(library) != 0) {
    Fail(std::string("dlclose: ") + ::dlerror());
  }
  void* still = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  Check(still == nullptr, "the module stayed in the process after dlclose");
  std::printf("unload: the module is gone\n");
  return 0;
}
