// SPDX-License-Identifier: Apache-2.0
// ellipse-bench-load: loads the module into a stand-in host of its own, uses it and unloads it,
// over and over, then prints the resident memory after the first cycle and after the last.
// Usage: ellipse-bench-load MODULE CYCLES; prints "FIRST_KB LAST_KB STILL_LOADED".
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <TvoFrmWk/DataContext.h>
#include <TvoUtils/Component.h>
#include <hostsim/Application.h>
#include <hostsim/Events.h>
#include <hostsim/PropertyBar.h>

namespace {

// Resident pages, the second field of /proc/self/statm, in kilobytes.
long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One cycle as a host uses the module: load, make the component, create the data source, let it
// follow a selection change and read a property, destroy it, unload. False when a step failed.
bool Cycle(const char* path, bool& bStillLoaded) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return false;
  }
  using Entry = ITavloCmn_Component* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, "CreateQuilCoreComponent"));
  if (entry == nullptr || entry() == nullptr) {
    std::fprintf(stderr, "no component from CreateQuilCoreComponent\n");
    dlclose(handle);
    return false;
  }
  hostsim::Application& app = hostsim::Application::Instance();
  IDataSource* pSource = app.FrameContext().CreateDataSource(L"WEllipseDataSource");
  bool bOk = pSource != nullptr;
  if (bOk) {
    hostsim::PropertyBar bar(pSource);
    bOk = bar.BindProperty(L"StartingAngle") == hostsim::BindStatus::kOk;
    hostsim::RaiseAppEvent(L"SelectionChange");
    bar.Flush();
    const hostsim::Value value = bar.Get(L"StartingAngle");
    bOk = bOk && std::holds_alternative<double>(value) && std::get<double>(value) == 60.0;
  }
  app.FrameContext().DestroyDataSource(L"WEllipseDataSource");
  dlclose(handle);
  if (void* again = dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
    bStillLoaded = true;
    dlclose(again);
  }
  if (!bOk) {
    std::fprintf(stderr, "the module did not read the selection\n");
  }
  return bOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MODULE CYCLES\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  const long nCycles = std::strtol(argv[2], nullptr, 10);
  hostsim::Application& app = hostsim::Application::Instance();
  app.Reset();
  hostsim::Document* pDoc = app.NewDocument();
  for (int i = 0; i < 100; ++i) {
    // An arc from 30 to 300 degrees in the object convention: a starting angle of 60 degrees.
    pDoc->AddEllipse(30000000, 300000000, false);
  }
  pDoc->Select(std::vector<hostsim::Node*>(pDoc->Nodes().begin(), pDoc->Nodes().end()), false);

  long firstKb = 0;
  long nStillLoaded = 0;
  for (long i = 0; i < nCycles; ++i) {
    bool bStillLoaded = false;
    if (!Cycle(path, bStillLoaded)) {
      return 1;
    }
    nStillLoaded += bStillLoaded ? 1 : 0;
    if (i == 0) {
      firstKb = ResidentKilobytes();
    }
  }
  std::printf("%ld %ld %ld\n", firstKb, ResidentKilobytes(), nStillLoaded);
  return 0;
}
