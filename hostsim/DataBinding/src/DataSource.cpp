// SPDX-License-Identifier: Apache-2.0
// Data sources' framework state (provider and listeners) and the providers that own them by name.
#include <DataBinding/DataSource.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <DataBinding/Registrar.h>
#include <hostsim/Calls.h>

#include "MadeSources.h"
#include "Occupancy.h"

namespace {

// A data source a factory made, and where it is held.
struct Made {
  const IDataSourceFactory* pFactory = nullptr;
  DataSourceProvider* pProvider = nullptr;
  CString strName;
};

// Data sources may be made and destroyed on several threads at once: every use takes the lock.
struct Bookkeeping {
  std::mutex lock;
  std::unordered_set<const IDataSource*> live;
  std::unordered_map<const IDataSource*, Made> made;
  // Destroyed at an unload that they would have outlived: their providers drop them unread.
  std::unordered_set<const IDataSource*> abandoned;
  // Of each data source that has listeners, which thread is inside it; bars look theirs up here.
  std::unordered_map<const DataSourceImpl*, hostsim::detail::Occupancy*> occupancies;
};

std::wstring_view View(const wchar_t* text) { return text == nullptr ? std::wstring_view() : text; }

// Never destroyed: data sources may go in other libraries' static destructors at exit.
Bookkeeping& Books() {
  static auto* s_pBooks = new Bookkeeping;
  return *s_pBooks;
}

}  // namespace

IBroadcaster::~IBroadcaster() = default;
IDataSourceBase::~IDataSourceBase() = default;
IDataSource::~IDataSource() = default;

IDataSourceBase* IDataSource::GetDataSourceBase() { return GetDataSourceBaseImpl(); }

// Listeners in the order attached. A removal during a broadcast leaves a hole, so that the
// broadcasts in progress keep their positions; holes are squeezed out once no broadcast runs
// and they make up half the slots, which keeps removal O(1) amortised.
struct DataSourceImpl::Listeners {
  // One per broadcast in progress, on the broadcaster's stack; the destructor marks them all, so
  // that a broadcast whose source was destroyed by a listener stops without touching it.
  struct Frame {
    bool bGone = false;
    Frame* pPrev = nullptr;
  };

  std::vector<IPropertyListener*> m_Slots;
  std::unordered_map<IPropertyListener*, std::size_t> m_Index;
  std::size_t m_nHoles = 0;
  int m_nDepth = 0;
  Frame* m_pFrames = nullptr;
  // The thread inside the data source: a broadcast, or a call through one of its bars.
  hostsim::detail::Occupancy m_Occupancy;

  void Add(IPropertyListener* listener) {
    if (m_Index.try_emplace(listener, m_Slots.size()).second) {
      m_Slots.push_back(listener);
    }
  }

  void Remove(IPropertyListener* listener) {
    auto it = m_Index.find(listener);
    if (it == m_Index.end()) {
      return;
    }
    m_Slots[it->second] = nullptr;
    m_Index.erase(it);
    ++m_nHoles;
    Squeeze();
  }

  void Squeeze() {
    if (m_nDepth != 0 || m_nHoles * 2 <= m_Slots.size()) {
      return;
    }
    std::size_t nKept = 0;
    for (IPropertyListener* listener : m_Slots) {
      if (listener != nullptr) {
        m_Index[listener] = nKept;
        m_Slots[nKept++] = listener;
      }
    }
    m_Slots.resize(nKept);
    m_nHoles = 0;
  }

  // Pushes a broadcast frame and pops it again, unless the source went away meanwhile.
  class Scope {
   public:
    explicit Scope(Listeners& listeners) : m_Listeners(listeners) {
      m_Frame.pPrev = listeners.m_pFrames;
      listeners.m_pFrames = &m_Frame;
      ++listeners.m_nDepth;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() {
      if (m_Frame.bGone) {
        return;
      }
      m_Listeners.m_pFrames = m_Frame.pPrev;
      --m_Listeners.m_nDepth;
      m_Listeners.Squeeze();
    }

    [[nodiscard]] bool SourceGone() const { return m_Frame.bGone; }

   private:
    Listeners& m_Listeners;
    Frame m_Frame;
  };
};

DataSourceImpl::DataSourceImpl() {
  ++hostsim::Live().dataSources;
  const std::lock_guard<std::mutex> guard(Books().lock);
  Books().live.insert(this);
}

DataSourceImpl::DataSourceImpl(const DataSourceImpl& other)
    : TvoUtils::PostConstructible(other), IDataSource(other), m_pProvider(other.m_pProvider) {
  ++hostsim::Live().dataSources;
  const std::lock_guard<std::mutex> guard(Books().lock);
  Books().live.insert(this);
}

DataSourceImpl& DataSourceImpl::operator=(const DataSourceImpl& other) {
  // This object keeps its own provider and listeners: it stays where it is owned and bound.
  TvoUtils::PostConstructible::operator=(other);
  IDataSource::operator=(other);
  return *this;
}

DataSourceImpl::~DataSourceImpl() {
  --hostsim::Live().dataSources;
  {
    const std::lock_guard<std::mutex> guard(Books().lock);
    Books().live.erase(this);
    Books().made.erase(this);
    Books().occupancies.erase(this);
  }
  Listeners* listeners = m_pListeners;
  if (listeners == nullptr) {
    return;
  }
  if (const std::uintptr_t nHolder = listeners->m_Occupancy.Holder();
      nHolder != 0 && nHolder != hostsim::detail::Occupancy::Self()) {
    // Its name is not asked for: the module's part of the object is already gone.
    hostsim::ReportViolation(
        "a data source destroyed on one thread while another thread is inside it (a broadcast or a call through "
        "its property bar): " +
        std::string(hostsim::detail::kOneThread));
  }
  ++listeners->m_nDepth;
  const std::size_t nCount = listeners->m_Slots.size();
  for (std::size_t i = 0; i < nCount; ++i) {
    if (IPropertyListener* listener = listeners->m_Slots[i]) {
      listener->OnSourceDestroyed(*this);
    }
  }
  for (Listeners::Frame* frame = listeners->m_pFrames; frame != nullptr; frame = frame->pPrev) {
    frame->bGone = true;
  }
  m_pListeners = nullptr;
  delete listeners;
}

void DataSourceImpl::UpdateListeners(const CString& name) {
  ++hostsim::Calls().UpdateListeners;
  Listeners* listeners = m_pListeners;
  if (listeners == nullptr || listeners->m_Slots.empty()) {
    return;
  }
  hostsim::detail::Visit visit(&listeners->m_Occupancy, [this, &name](bool bLeaving) {
    hostsim::ReportViolation("UpdateListeners(\"" + hostsim::detail::Narrow(name) + "\") of the data source \"" +
                             hostsim::detail::Narrow(View(GetDataSourceName())) + "\" " +
                             (bLeaving ? "found on its return that another thread had gone in meanwhile"
                                       : "on one thread while another thread is inside it") +
                             ": " + hostsim::detail::kOneThread);
  });
  if (visit.Refused()) {
    return;
  }
  Listeners::Scope scope(*listeners);
  // Listeners attached during the broadcast sit beyond nCount and hear the next one.
  const std::size_t nCount = listeners->m_Slots.size();
  for (std::size_t i = 0; i < nCount; ++i) {
    if (IPropertyListener* listener = listeners->m_Slots[i]) {
      listener->OnPropertyChanged(*this, name);
      if (scope.SourceGone()) {
        visit.Forget();
        return;
      }
    }
  }
}

void DataSourceImpl::SetDataSourceProvider(DataSourceProvider* provider) {
  ++hostsim::Calls().SetDataSourceProvider;
  // The provider is given between construction and post-construction, never later.
  if (hostsim::HasPostConstructed(static_cast<const TvoUtils::PostConstructible*>(this))) {
    hostsim::ReportViolation("SetDataSourceProvider after PostConstruct of the same data source");
  }
  m_pProvider = provider;
}

void DataSourceImpl::AddListener(IPropertyListener* listener) {
  if (listener == nullptr) {
    return;
  }
  if (m_pListeners == nullptr) {
    m_pListeners = new Listeners;
    const std::lock_guard<std::mutex> guard(Books().lock);
    Books().occupancies[this] = &m_pListeners->m_Occupancy;
  }
  m_pListeners->Add(listener);
}

void DataSourceImpl::RemoveListener(IPropertyListener* listener) {
  if (m_pListeners != nullptr) {
    m_pListeners->Remove(listener);
  }
}

struct DataSourceProvider::Sources {
  std::map<CString, IDataSource*, std::less<>> m_Map;
};

namespace {

// Takes out the data sources an unload destroyed behind the provider's back.
template <typename Map>
void DropAbandoned(Map& map) {
  const std::lock_guard<std::mutex> guard(Books().lock);
  std::unordered_set<const IDataSource*>& abandoned = Books().abandoned;
  if (abandoned.empty()) [[likely]] {
    return;
  }
  std::erase_if(map, [&abandoned](const auto& entry) { return abandoned.contains(entry.second); });
}

// Off unless ETC_STANDIN_NOTES is set (and not 0): a real host says nothing when it makes no data
// source, and neither does the stand-in by default; a host developer switches the note on.
void NoteNoDataSource(const wchar_t* name, const wchar_t* contextName, const std::string& why) {
  const char* on = std::getenv("ETC_STANDIN_NOTES");
  if (on == nullptr || *on == '\0' || std::strcmp(on, "0") == 0) {
    return;
  }
  const std::string message = "stand-in host: note: CreateDataSource(\"" + hostsim::detail::Narrow(View(name)) +
                              "\") in the data context \"" + hostsim::detail::Narrow(View(contextName)) +
                              "\" returned null: " + why + "\n";
  std::fputs(message.c_str(), stderr);
}

}  // namespace

DataSourceProvider::DataSourceProvider() : m_pSources(new Sources) {}

DataSourceProvider::~DataSourceProvider() {
  DestroyAll();
  delete m_pSources;
}

IDataSource* DataSourceProvider::GetDataSource(const wchar_t* name) {
  ++hostsim::Calls().ProviderGetDataSource;
  DropAbandoned(m_pSources->m_Map);
  auto it = m_pSources->m_Map.find(View(name));
  return it == m_pSources->m_Map.end() ? nullptr : it->second;
}

IDataSource* DataSourceProvider::CreateDataSource(const wchar_t* name) {
  DropAbandoned(m_pSources->m_Map);
  const std::wstring_view strName = View(name);
  if (auto it = m_pSources->m_Map.find(strName); it != m_pSources->m_Map.end()) {
    return it->second;
  }
  IDataSourceFactory* factory = IDataSourceRegistrar::GetInstance()->Find(name, GetContextName());
  if (factory == nullptr) {
    NoteNoDataSource(name, GetContextName(), hostsim::detail::WhyNoFactory(strName, View(GetContextName())));
    return nullptr;
  }
  IDataSource* source = factory->CreateDataSource(this);
  if (source == nullptr) {
    NoteNoDataSource(name, GetContextName(), "its factory made none");
    return nullptr;
  }
  // What a factory hands over is complete: it belongs to this provider and is post-constructed.
  const auto* impl = dynamic_cast<const DataSourceImpl*>(source);
  if (impl == nullptr || impl->GetDataSourceProvider() != this) {
    hostsim::ReportViolation("CreateDataSource: the factory's data source was not given this provider");
  } else if (!hostsim::HasPostConstructed(static_cast<const TvoUtils::PostConstructible*>(impl))) {
    hostsim::ReportViolation("CreateDataSource: the factory's data source was not post-constructed");
  }
  auto [it, bInserted] = m_pSources->m_Map.try_emplace(CString(strName), source);
  if (!bInserted && it->second != source) {
    // The factory's work made another data source of this name meanwhile; that one stays.
    delete source;
  } else if (const std::lock_guard<std::mutex> guard(Books().lock); Books().live.contains(source)) {
    Books().made[source] = Made{factory, this, CString(strName)};
  }
  return it->second;
}

void DataSourceProvider::DestroyDataSource(const wchar_t* name) {
  DropAbandoned(m_pSources->m_Map);
  auto it = m_pSources->m_Map.find(View(name));
  if (it == m_pSources->m_Map.end()) {
    return;
  }
  // Out of the map before it is deleted: lookups made during its destruction find nothing.
  IDataSource* source = it->second;
  m_pSources->m_Map.erase(it);
  delete source;
}

void DataSourceProvider::DestroyAll() {
  DropAbandoned(m_pSources->m_Map);
  // A destructor may make or destroy other data sources of this provider; take one at a time.
  while (!m_pSources->m_Map.empty()) {
    auto it = m_pSources->m_Map.begin();
    IDataSource* source = it->second;
    m_pSources->m_Map.erase(it);
    delete source;
  }
}

const wchar_t* DataSourceProvider::GetContextName() const { return L""; }

namespace hostsim::detail {

Occupancy* OccupancyOf(const DataSourceImpl* source) {
  const std::lock_guard<std::mutex> guard(Books().lock);
  auto it = Books().occupancies.find(source);
  return it == Books().occupancies.end() ? nullptr : it->second;
}

bool IsLiveSource(const IDataSource* source) {
  const std::lock_guard<std::mutex> guard(Books().lock);
  return Books().live.contains(source);
}

void CheckNothingOutlives(const IDataSourceFactory* factory) {
  std::vector<std::pair<const IDataSource*, Made>> outliving;
  {
    const std::lock_guard<std::mutex> guard(Books().lock);
    for (const auto& [source, made] : Books().made) {
      if (made.pFactory == factory) {
        outliving.emplace_back(source, made);
      }
    }
  }
  if (outliving.empty()) {
    return;
  }
  std::string names;
  for (const auto& [source, made] : outliving) {
    names += (names.empty() ? "\"" : ", \"") + Narrow(made.strName) + "\" in the context \"" +
             Narrow(made.pProvider->GetContextName()) + "\"";
  }
  hostsim::ReportViolation("the module is being unloaded (its data-source factory unregisters) while " +
                           std::to_string(outliving.size()) + " data source" + (outliving.size() == 1 ? "" : "s") +
                           " it made " + (outliving.size() == 1 ? "is" : "are") + " alive: " + names +
                           "; destroy them first (DataContext::DestroyAll), then dlclose the module");
  // Collected instead of aborting: the module's code is still mapped while its statics go, so the
  // data sources are destroyed now, and their providers drop them unread.
  for (const auto& [source, made] : outliving) {
    {
      const std::lock_guard<std::mutex> guard(Books().lock);
      Books().abandoned.insert(source);
    }
    delete const_cast<IDataSource*>(source);
  }
}

}  // namespace hostsim::detail
