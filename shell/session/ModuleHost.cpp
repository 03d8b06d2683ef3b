// SPDX-License-Identifier: Apache-2.0
// The shell's module lifecycle: dlopen, component, listeners, data source, bindings, and back.
#include "session/ModuleHost.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <typeinfo>
#include <vector>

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

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "no ELF machine known for this processor"
#endif

bool ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// dlopen maps every loadable segment of a file and touches it; a segment that reaches past the
// end of a truncated file ends the process with SIGBUS. So the program headers of the open file
// `fd` are read first, and a library whose segments are not all in the file is refused.
std::optional<std::string> CheckLibraryFile(int fd) {
  const auto problem = [](const std::string& why) -> std::optional<std::string> { return "the file " + why; };
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // dlopen refuses it too, and says why in its own words.
    return std::nullopt;
  }
  // dlopen would wait on a FIFO for a writer, and read a device for ever.
  if (!S_ISREG(info.st_mode)) {
    return problem("is not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  Elf64_Ehdr header{};
  // What is not a shared library for this processor at all, dlopen refuses by its header alone
  // and says so in its own words; only one whose headers promise more than the file holds is
  // refused here.
  const bool library = ReadAt(fd, &header, sizeof header, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                       header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_ident[EI_DATA] == ELFDATA2LSB &&
                       header.e_machine == kMachine && header.e_type == ET_DYN;
  if (!library) {
    return std::nullopt;
  }
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum == PN_XNUM ||
      header.e_phoff > size || (size - header.e_phoff) / sizeof(Elf64_Phdr) < header.e_phnum) {
    return problem("is cut short: its program headers are not all in the file");
  }
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), segments.size() * sizeof(Elf64_Phdr), static_cast<off_t>(header.e_phoff))) {
    return problem("cannot be read: " + std::string(std::strerror(errno)));
  }
  for (const Elf64_Phdr& segment : segments) {
    const bool mapped = segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC;
    if (mapped && (segment.p_offset > size || size - segment.p_offset < segment.p_filesz)) {
      return problem("is cut short: it has " + std::to_string(size) + " bytes, and a segment reaches byte " +
                     std::to_string(segment.p_offset + segment.p_filesz));
    }
  }
  return std::nullopt;
}

// Whether `match` holds for a library of the process, asked of each until it does.
template <typename Match>
bool AnyLibrary(Match match) {
  return ::dl_iterate_phdr([](dl_phdr_info* info, std::size_t /*size*/,
                              void* data) { return (*static_cast<Match*>(data))(*info) ? 1 : 0; },
                           &match) != 0;
}

// Whether a library of the process (the program itself aside) is the file `fd` is open on, as
// the loader tells files apart: by device and inode, whatever the name.
bool IsInProcess(int fd) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) {
    return false;
  }
  return AnyLibrary([&file](const dl_phdr_info& info) {
    struct stat loaded {};
    return info.dlpi_name != nullptr && info.dlpi_name[0] != '\0' && ::stat(info.dlpi_name, &loaded) == 0 &&
           loaded.st_dev == file.st_dev && loaded.st_ino == file.st_ino;
  });
}

// Whether a library of the process goes by `name`, which dlopen would then give back unopened.
bool IsLoadedName(const std::string& name) {
  return AnyLibrary([&name](const dl_phdr_info& info) { return info.dlpi_name != nullptr && name == info.dlpi_name; });
}

// The name by which dlopen opens the very file that `fd` is open on, whatever is at its path by
// now: a file swapped in after the check is never the one mapped. A library still in the process
// under such a name (one that stayed after its dlclose) would be given back instead of the file,
// so the descriptor moves to a number no library is known by.
std::string DescriptorName(int& fd) {
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  while (IsLoadedName(name)) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
    if (moved < 0) {
      break;
    }
    ::close(fd);
    fd = moved;
    name = "/proc/self/fd/" + std::to_string(fd);
  }
  return name;
}

// The file of the library that defines `symbol`, or null when it is `library` itself.
const char* DefinedElsewhere(void* library, void* symbol) {
  link_map* pOpened = nullptr;
  link_map* pDefining = nullptr;
  Dl_info info{};
  if (::dlinfo(library, RTLD_DI_LINKMAP, &pOpened) != 0 ||
      ::dladdr1(symbol, &info, reinterpret_cast<void**>(&pDefining), RTLD_DL_LINKMAP) == 0 || pDefining == pOpened) {
    return nullptr;
  }
  return info.dli_fname != nullptr ? info.dli_fname : "another library";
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
  if (std::optional<std::string> problem = MapCheckedFile()) {
    return problem;
  }
  const auto fail = [this](std::string why) -> std::optional<std::string> {
    if (std::optional<std::string> more = Unload()) {
      why += "; " + *more;
    }
    return why;
  };
  std::string why;
  void* symbol = EntryPoint(&why);
  if (symbol == nullptr) {
    return fail(std::move(why));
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
  if (std::optional<std::string> problem = BindBar()) {
    return fail(std::move(*problem));
  }
  return std::nullopt;
}

std::optional<std::string> ModuleHost::MapCheckedFile() {
  const auto notTheModule = [this](const std::string& why) {
    return "cannot load " + m_Path.string() + ": expected the ellipse tool's module, a shared library such as " +
           "libEllipseToolCore.so.1 that exports CreateQuilCoreComponent (" + why + ")";
  };
  // The file is opened once: the checks and the loader read the same one, even when another is
  // renamed onto the path meanwhile.
  m_nFile = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (m_nFile < 0) {
    // In the loader's words, as it would have said it.
    return "cannot load the module: " + m_Path.string() + ": cannot open shared object file: " + std::strerror(errno);
  }
  const auto closeFile = [this] {
    ::close(m_nFile);
    m_nFile = -1;
  };
  if (std::optional<std::string> problem = CheckLibraryFile(m_nFile)) {
    closeFile();
    return notTheModule(*problem);
  }
  // A library that the shell itself runs on (a host library, the C or C++ runtime) is in the
  // process already; dlopen gives it back, and dlclose leaves it.
  m_bWasLoaded = IsInProcess(m_nFile);
  const std::string name = DescriptorName(m_nFile);
  m_pLibrary = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_pLibrary == nullptr) {
    // A file that is there but no module: the loader's own words name the descriptor; what the
    // file was expected to be is what helps.
    std::string why = DlError();
    if (const std::string prefix = name + ": "; why.starts_with(prefix)) {
      why.erase(0, prefix.size());
    }
    closeFile();
    return notTheModule("the loader says: " + why);
  }
  return std::nullopt;
}

void* ModuleHost::EntryPoint(std::string* why) const {
  const std::string notOurs = m_Path.string() + " is a shared library but not the ellipse tool's module: ";
  ::dlerror();
  void* symbol = ::dlsym(m_pLibrary, "CreateQuilCoreComponent");
  if (symbol == nullptr && m_bWasLoaded) {
    *why = notOurs + "it is one of the libraries ellipse-shell itself runs on (the stand-in host's, or the C " +
           "or C++ runtime), loaded before the module was asked for";
    return nullptr;
  }
  if (symbol == nullptr) {
    *why = notOurs + "it exports no CreateQuilCoreComponent";
    return nullptr;
  }
  // dlsym looks through the library's dependencies too: a library that only depends on the
  // module finds the module's entry point.
  if (const char* defining = DefinedElsewhere(m_pLibrary, symbol)) {
    *why = notOurs + "it defines no CreateQuilCoreComponent of its own; the one found is " + defining +
           "'s, a library it depends on";
    return nullptr;
  }
  return symbol;
}

std::optional<std::string> ModuleHost::BindBar() {
  hostsim::PropertyBar& bar = m_Bar.emplace(m_pSource).bar;
  for (const PropertySpec& spec : kProperties) {
    const hostsim::BindStatus status = bar.BindProperty(Widen(spec.name));
    if (status != hostsim::BindStatus::kOk) {
      return "cannot bind property " + std::string(spec.name) + ": " + hostsim::ToString(status);
    }
  }
  for (std::string_view name : kCommands) {
    const hostsim::BindStatus status = bar.BindCommand(Widen(name));
    if (status != hostsim::BindStatus::kOk) {
      return "cannot bind command " + std::string(name) + ": " + hostsim::ToString(status);
    }
  }
  // A bar shows its values as soon as it is bound, so it reads every property once.
  for (const PropertySpec& spec : kProperties) {
    hostsim::BindStatus status = hostsim::BindStatus::kOk;
    bar.Get(Widen(spec.name), &status);
    if (status != hostsim::BindStatus::kOk) {
      return "cannot read property " + std::string(spec.name) + ": " + hostsim::ToString(status);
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
  // Asked of the file that was loaded, not of whatever the path names by now. A library that was
  // in the process before the load stays, as it should.
  if (!m_bWasLoaded && IsInProcess(m_nFile)) {
    problem = "the module stayed in the process after dlclose";
  }
  ::close(m_nFile);
  m_nFile = -1;
  m_bWasLoaded = false;
  return problem;
}

}  // namespace shell
