// SPDX-License-Identifier: Apache-2.0
// The factory registers itself with its names already in place: a registrar may read a factory's
// context name as it registers it (the stand-in's reads it later, at the first look-up, and would
// not notice). This program brings a registrar of its own that reads it at once, in place of the
// stand-in's; the module's objects are linked in, so its factory registers with it at start.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <DataBinding/Registrar.h>

namespace {

class ReadingRegistrar final : public IDataSourceRegistrar {
 public:
  struct Registered {
    IDataSourceFactory* pFactory;
    std::wstring strContext;  // as the factory gave it while it registered
  };

  bool Register(IDataSourceFactory* pFactory) override {
    const wchar_t* pszContext = pFactory->GetContextName();
    m_Registered.push_back({pFactory, pszContext != nullptr ? pszContext : L""});
    return true;
  }
  bool Unregister(IDataSourceFactory* pFactory) override {
    std::erase_if(m_Registered, [pFactory](const Registered& r) { return r.pFactory == pFactory; });
    return true;
  }
  IDataSourceFactory* Find(const wchar_t* pszName, const wchar_t* pszContext) const override {
    for (const Registered& r : m_Registered) {
      if (r.strContext == pszContext && std::wstring(r.pFactory->GetName()) == pszName) {
        return r.pFactory;
      }
    }
    return nullptr;
  }

  [[nodiscard]] const std::vector<Registered>& All() const { return m_Registered; }

 private:
  std::vector<Registered> m_Registered;
};

// Built at the first registration, so it outlives the factory that registered first.
ReadingRegistrar& TheRegistrar() {
  static ReadingRegistrar s_Registrar;
  return s_Registrar;
}

}  // namespace

IDataSourceRegistrar* IDataSourceRegistrar::GetInstance() { return &TheRegistrar(); }

TEST(FactoryRegistration, TheContextNameIsInPlaceWhenTheFactoryRegisters) {
  ASSERT_EQ(TheRegistrar().All().size(), 1U) << "the module's one factory registers at start";
  EXPECT_EQ(TheRegistrar().All().front().strContext, L"frame");
  IDataSourceFactory* pFactory = IDataSourceRegistrar::GetInstance()->Find(L"WEllipseDataSource", L"frame");
  ASSERT_NE(pFactory, nullptr);
  EXPECT_EQ(pFactory, TheRegistrar().All().front().pFactory);
}
