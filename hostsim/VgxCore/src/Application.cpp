// SPDX-License-Identifier: Apache-2.0
// The stand-in application: its documents, frame, preferences and verdicts, and its interface.
#include <hostsim/Application.h>

#include <utility>

#include <DataBinding/Registrar.h>
#include <hostsim/Calls.h>
#include <hostsim/Events.h>

#include "DocumentImpl.h"

// ---- Preferences ----

WPrefsApp0::WPrefsApp0() : m_EllipsePrefs(hostsim::Application::DefaultEllipsePrefs()) {}
WPrefsApp0::~WPrefsApp0() = default;

ELLIPSEPREFS WPrefsApp0::GetEllipsePrefs() {
  ++hostsim::Calls().GetEllipsePrefs;
  return m_EllipsePrefs;
}

void WPrefsApp0::SetEllipsePrefs(ELLIPSEPREFS prefs) {
  ++hostsim::Calls().SetEllipsePrefs;
  m_EllipsePrefs = prefs;
  OnEllipsePrefsChanged(m_EllipsePrefs);
}

void WPrefsApp0::OnEllipsePrefsChanged(const ELLIPSEPREFS& /*prefs*/) {}

WPrefsApp::WPrefsApp() = default;
WPrefsApp::~WPrefsApp() = default;

namespace hostsim {
namespace {

class AppPreferences final : public WPrefsApp {
 public:
  std::function<void(const ELLIPSEPREFS&)> m_fnObserver;

  /// Back to the host's defaults, without counting a call or telling the observer.
  void Restore() { static_cast<WPrefsApp0&>(*this) = WPrefsApp0(); }

 protected:
  void OnEllipsePrefsChanged(const ELLIPSEPREFS& prefs) override {
    if (m_fnObserver) {
      m_fnObserver(prefs);
    }
  }
};

}  // namespace

struct Application::Impl final : IQuilAppComponent, IQuilFrameComponent {
  std::vector<Document*> m_Documents;  // in the order opened; the active one is the last
  int m_nNextNumber = 1;
  DataContext m_FrameContext{L"frame"};
  AppPreferences m_Preferences;
  bool m_bPreferencesAvailable = true;
  Verdicts m_Verdicts;
  bool m_bSelectionEventsAtOnce = false;
  std::size_t m_nUndoBudget = 0;

  IQuilDocComponent* GetActiveDocument() override {
    ++Calls().GetActiveDocument;
    return m_Documents.empty() ? nullptr : m_Documents.back();
  }
  IQuilFrameComponent* GetFrame() override {
    ++Calls().GetFrame;
    return this;
  }
  WPrefsApp* GetAppPreferences() override {
    ++Calls().GetAppPreferences;
    return m_bPreferencesAvailable ? &m_Preferences : nullptr;
  }
  DataContext* GetDataContext() override {
    ++Calls().GetDataContext;
    return &m_FrameContext;
  }
};

Application& Application::Instance() {
  static Application application;
  return application;
}

Application::Application() {
  // The statics this object uses while it is destroyed must be built first, so that they are
  // destroyed after it at exit.
  static_cast<void>(Calls());
  static_cast<void>(Live());
  static_cast<void>(GetAppEventTable());
  static_cast<void>(IDataSourceRegistrar::GetInstance());
  m_pImpl = std::make_unique<Impl>();
}

Application::~Application() {
  for (Document* document : m_pImpl->m_Documents) {
    delete document;
  }
}

Document* Application::NewDocument() {
  auto* document = new Document(m_pImpl->m_nNextNumber++);
  if (!m_pImpl->m_Documents.empty()) {
    m_pImpl->m_Documents.back()->Internals().m_bActive = false;
  }
  m_pImpl->m_Documents.push_back(document);
  document->Internals().m_bActive = true;
  RaiseAppEvent(L"NewDocument");
  // The active document changed, and its selection with it: a host tells the tools, which would
  // otherwise go on showing the previous document's selection.
  RaiseAppEvent(L"SelectionChange");
  return document;
}

bool Application::CloseActiveDocument() {
  if (m_pImpl->m_Documents.empty()) {
    return false;
  }
  delete m_pImpl->m_Documents.back();
  m_pImpl->m_Documents.pop_back();
  if (!m_pImpl->m_Documents.empty()) {
    m_pImpl->m_Documents.back()->Internals().m_bActive = true;
  }
  RaiseAppEvent(L"CloseDocument");
  RaiseAppEvent(L"SelectionChange");
  return true;
}

Document* Application::ActiveDocument() const {
  return m_pImpl->m_Documents.empty() ? nullptr : m_pImpl->m_Documents.back();
}

std::size_t Application::DocumentCount() const { return m_pImpl->m_Documents.size(); }

const std::vector<Document*>& Application::Documents() const { return m_pImpl->m_Documents; }

DataContext& Application::FrameContext() { return m_pImpl->m_FrameContext; }

WPrefsApp& Application::Preferences() { return m_pImpl->m_Preferences; }

void Application::SetPreferencesAvailable(bool available) { m_pImpl->m_bPreferencesAvailable = available; }

void Application::SetPreferencesObserver(std::function<void(const ELLIPSEPREFS&)> observer) {
  m_pImpl->m_Preferences.m_fnObserver = std::move(observer);
}

Verdicts& Application::Overrides() { return m_pImpl->m_Verdicts; }

void Application::SetSelectionEventsAtOnce(bool atOnce) { m_pImpl->m_bSelectionEventsAtOnce = atOnce; }

bool Application::SelectionEventsAtOnce() const { return m_pImpl->m_bSelectionEventsAtOnce; }

void Application::SetUndoBudget(std::size_t bytes) { m_pImpl->m_nUndoBudget = bytes; }

std::size_t Application::UndoBudget() const { return m_pImpl->m_nUndoBudget; }

DocumentObserver* g_pDocumentObserver = nullptr;

void Application::SetDocumentObserver(DocumentObserver* observer) { g_pDocumentObserver = observer; }

DocumentObserver* Application::Observer() const { return g_pDocumentObserver; }

ELLIPSEPREFS Application::DefaultEllipsePrefs() {
  // An arc from 0 to 270 degrees, in the records' millionths of a degree.
  constexpr std::int32_t kThreeQuarterTurn = 270000000;
  return ELLIPSEPREFS{.bArc = 1, .bClockwise = 0, .nStartingAngle = 0, .nEndingAngle = kThreeQuarterTurn};
}

void Application::Reset() {
  Impl& impl = *m_pImpl;
  impl.m_FrameContext.DestroyAll();
  // Latest first, as closing one by one would.
  while (!impl.m_Documents.empty()) {
    delete impl.m_Documents.back();
    impl.m_Documents.pop_back();
  }
  impl.m_nNextNumber = 1;
  impl.m_Preferences.Restore();
  impl.m_Preferences.m_fnObserver = nullptr;
  impl.m_bPreferencesAvailable = true;
  impl.m_Verdicts = Verdicts{};
  impl.m_bSelectionEventsAtOnce = false;
  impl.m_nUndoBudget = 0;
  g_pDocumentObserver = nullptr;
}

}  // namespace hostsim

IQuilAppComponent* QUILGetAppInterface() {
  ++hostsim::Calls().QUILGetAppInterface;
  return hostsim::Application::Instance().m_pImpl.get();
}
