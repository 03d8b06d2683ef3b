// The shell's module lifecycle: dlopen, component, listeners, data source, bindings, and back.
#include "ModuleHost.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <typeinfo>

#include <BaseToolCore/ToolDataSource.h>

#include <TvoUtils/Component.h>
#include <hostsim/Application.h>
#include <hostsim/Events.h>

#include "Properties.h"
#include "Text.h"

namespace shell {
namespace {

constexpr wchar_t kDataSourceName[] = L"WEllipseDataSource";

using CreateComponent = ITavloCmn_Component* (*)();

std::string DlError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

ModuleHost::~ModuleHost() { Unload(); }

std::filesystem::path ModuleHost::DefaultModulePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : exe.parent_path();
  // In the build tree the module lies beside the shell; installed, in the library folder.
  const std::filesystem::path beside = folder / "libEllipseToolCore.so";
  if (std::filesystem::exists(beside, ec)) {
    return beside;
  }
  return (folder / ETC_INSTALLED_MODULE).lexically_normal();
}

std::optional<std::string> ModuleHost::Load(const std::filesystem::path& path) {
  if (IsLoaded()) {
    return "a module is loaded already";
  }
  // An absolute name keeps dlopen from searching the library path for a bare file name.
  std::error_code ec;
  m_Path = std::filesystem::absolute(path, ec);
  if (ec) {
    m_Path = path;
  }
  m_pLibrary = ::dlopen(m_Path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_pLibrary == nullptr) {
    if (!std::filesystem::exists(m_Path, ec)) {
      return "cannot load the module: " + DlError();
    }
    // A file that is there but no module: the loader's own words name the file again; what it
    // was expected to be is what helps.
    std::string why = DlError();
    if (const std::string prefix = m_Path.string() + ": "; why.starts_with(prefix)) {
      why.erase(0, prefix.size());
    }
    return "cannot load " + m_Path.string() + ": expected the ellipse tool's module, a shared library such as " +
           "libEllipseToolCore.so.1 that exports CreateQuilCoreComponent (the loader says: " + why + ")";
  }
  const auto fail = [this](std::string why) -> std::optional<std::string> {
    if (std::optional<std::string> more = Unload()) {
      why += "; " + *more;
    }
    return why;
  };
  ::dlerror();
  void* symbol = ::dlsym(m_pLibrary, "CreateQuilCoreComponent");
  if (symbol == nullptr) {
    return fail(m_Path.string() + " is a shared library but not the ellipse tool's module: it exports no " +
                "CreateQuilCoreComponent");
  }
  m_pComponent = reinterpret_cast<CreateComponent>(symbol)();
  if (m_pComponent == nullptr) {
    return fail("CreateQuilCoreComponent gave no component");
  }
  m_pComponent->InitComponent(0);
  hostsim::InitPendingListeners();
  m_pSource = hostsim::Application::Instance().FrameContext().CreateDataSource(kDataSourceName);
  if (m_pSource == nullptr) {
    return fail("the framework made no data source \"WEllipseDataSource\" in the frame's context");
  }
  // The data source is an application-event listener of its own.
  hostsim::InitPendingListeners();
  hostsim::PropertyBar& bar = m_Bar.emplace(m_pSource).bar;
  for (const PropertySpec& spec : kProperties) {
    const hostsim::BindStatus status = bar.BindProperty(Widen(spec.name));
    if (status != hostsim::BindStatus::kOk) {
      return fail("cannot bind property " + std::string(spec.name) + ": " + hostsim::ToString(status));
    }
  }
  for (std::string_view name : kCommands) {
    const hostsim::BindStatus status = bar.BindCommand(Widen(name));
    if (status != hostsim::BindStatus::kOk) {
      return fail("cannot bind command " + std::string(name) + ": " + hostsim::ToString(status));
    }
  }
  // A bar shows its values as soon as it is bound, so it reads every property once.
  for (const PropertySpec& spec : kProperties) {
    hostsim::BindStatus status = hostsim::BindStatus::kOk;
    bar.Get(Widen(spec.name), &status);
    if (status != hostsim::BindStatus::kOk) {
      return fail("cannot read property " + std::string(spec.name) + ": " + hostsim::ToString(status));
    }
  }
  return std::nullopt;
}

std::optional<std::string> ModuleHost::ApplyChanges() {
  if (m_pLibrary == nullptr || m_pSource == nullptr) {
    return "no module is loaded";
  }
  // The data source's class is the module's: the shell does not link it, so it finds the class's
  // type and its member through the library, as a program linked against it would at load time.
  void* type = ::dlsym(m_pLibrary, "_ZTI18WEllipseDataSource");
  void* apply = ::dlsym(m_pLibrary, "_ZN18WEllipseDataSource12ApplyChangesEv");
  auto* base = dynamic_cast<WBaseDataSource*>(m_pSource);
  if (type == nullptr || apply == nullptr || base == nullptr) {
    return "the module exports no WEllipseDataSource::ApplyChanges";
  }
  void* self = abi::__dynamic_cast(m_pSource, static_cast<const abi::__class_type_info*>(&typeid(IDataSource)),
                                   static_cast<const abi::__class_type_info*>(type), -1);
  if (self == nullptr) {
    return "the data source is not a WEllipseDataSource";
  }
  const int before = base->SetImmediateMode(1);
  // A non-virtual member function takes its object as its first argument.
  reinterpret_cast<void (*)(void*)>(apply)(self);
  base->SetImmediateMode(before);
  return std::nullopt;
}

std::optional<std::string> ModuleHost::Unload() {
  if (m_pLibrary == nullptr) {
    return std::nullopt;
  }
  m_Bar.reset();
  hostsim::Application::Instance().FrameContext().DestroyAll();
  m_pSource = nullptr;
  if (m_pComponent != nullptr) {
    m_pComponent->ExitComponent();
    m_pComponent = nullptr;
  }
  std::optional<std::string> problem;
  if (::dlclose(m_pLibrary) != 0) {
    problem = "cannot unload the module: " + DlError();
  }
  m_pLibrary = nullptr;
  if (void* still = ::dlopen(m_Path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    ::dlclose(still);
    problem = "the module stayed in the process after dlclose";
  }
  return problem;
}

}  // namespace shell
