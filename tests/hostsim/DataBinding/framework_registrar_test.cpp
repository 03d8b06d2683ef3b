// SPDX-License-Identifier: Apache-2.0
// The process-wide registrar of data-source factories.
#include <DataBinding/Registrar.h>

#include <gtest/gtest.h>
#include <hostsim/Calls.h>

#include "hostsim/framework_fixtures.h"

namespace {

using test_support::TestFactory;

// The registrar and its entries are shared by all tests in the process. The factories here are
// locals, so each test unregisters its own before they go out of scope.
IDataSourceRegistrar& Registrar() { return *IDataSourceRegistrar::GetInstance(); }

TEST(Registrar, IsOneInstance) { EXPECT_EQ(IDataSourceRegistrar::GetInstance(), IDataSourceRegistrar::GetInstance()); }

TEST(Registrar, RegistersOnceAndReadsNoNameWhileRegistering) {
  hostsim::Calls().Reset();
  TestFactory factory(L"Shapes", L"frame");
  EXPECT_TRUE(Registrar().Register(&factory));
  // A duplicate is refused with false and does not notify the factory again, so m_nOnRegister
  // stays at 1.
  EXPECT_FALSE(Registrar().Register(&factory));
  EXPECT_EQ(factory.m_nOnRegister, 1);
  // Neither name is asked for during registration; reading them is left to a later Find.
  EXPECT_EQ(factory.m_nGetName, 0);
  EXPECT_EQ(factory.m_nGetContextName, 0);
  // Counts calls and not successes: the refused second call is included, as it is for Unregister
  // below.
  EXPECT_EQ(hostsim::Calls().Register, 2u);

  EXPECT_TRUE(Registrar().Unregister(&factory));
  EXPECT_FALSE(Registrar().Unregister(&factory));
  EXPECT_EQ(factory.m_nOnUnregister, 1);
  EXPECT_EQ(hostsim::Calls().Unregister, 2u);
}

TEST(Registrar, FindsByNameAndContextName) {
  TestFactory inFrame(L"Shapes", L"frame");
  TestFactory inDocument(L"Shapes", L"document");
  TestFactory other(L"Colours", L"frame");
  for (TestFactory* factory : {&inFrame, &inDocument, &other}) {
    ASSERT_TRUE(Registrar().Register(factory));
  }

  struct Case {
    const wchar_t* szName;
    const wchar_t* szContext;
    IDataSourceFactory* pExpected;
  };
  // Both names must match exactly, case included. "Colours" in "document" fails although each name
  // is registered in some pair, and an empty context is no wildcard. The null row finds nothing
  // because no factory with empty names is registered here.
  const Case cases[] = {
      {L"Shapes", L"frame", &inFrame}, {L"Shapes", L"document", &inDocument},
      {L"Colours", L"frame", &other},  {L"Colours", L"document", nullptr},
      {L"shapes", L"frame", nullptr},  {L"Shapes", L"Frame", nullptr},
      {L"Shapes", L"", nullptr},       {L"", L"frame", nullptr},
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Registrar().Find(c.szName, c.szContext), c.pExpected)
        << (c.szName ? c.szName : L"(null)") << " in " << (c.szContext ? c.szContext : L"(null)");
  }
  // Nine lookups have run by now, yet the factory was asked for its name once.
  EXPECT_EQ(inFrame.m_nGetName, 1) << "names are read once, not on every Find";

  for (TestFactory* factory : {&inFrame, &inDocument, &other}) {
    EXPECT_TRUE(Registrar().Unregister(factory));
  }
  EXPECT_EQ(Registrar().Find(L"Shapes", L"frame"), nullptr);
}

TEST(Registrar, NullNamesAreEmptyNames) {
  TestFactory unnamed(nullptr, nullptr);
  ASSERT_TRUE(Registrar().Register(&unnamed));
  // Null is treated as empty on both sides: the factory returned null names, and it is found by
  // empty strings as well as by nulls.
  EXPECT_EQ(Registrar().Find(L"", L""), &unnamed);
  EXPECT_EQ(Registrar().Find(nullptr, nullptr), &unnamed);
  EXPECT_TRUE(Registrar().Unregister(&unnamed));
}

TEST(Registrar, UnregisteredFactoryIsNeverCalledAgain) {
  TestFactory factory(L"Shapes", L"frame");
  ASSERT_TRUE(Registrar().Register(&factory));
  // This lookup makes the registrar read the names first, so the test covers a factory whose names
  // are already known.
  ASSERT_EQ(Registrar().Find(L"Shapes", L"frame"), &factory);
  ASSERT_TRUE(Registrar().Unregister(&factory));
  // Noted before the last Find, so that any later call into the factory would show as a
  // difference.
  const int nGetName = factory.m_nGetName;
  const int nGetContextName = factory.m_nGetContextName;
  EXPECT_EQ(Registrar().Find(L"Shapes", L"frame"), nullptr);
  EXPECT_EQ(factory.m_nGetName, nGetName);
  EXPECT_EQ(factory.m_nGetContextName, nGetContextName);
}

TEST(Registrar, UnregisteredBeforeAnyFindIsNotFoundLater) {
  // A module unloaded before anyone looked for its factory, then loaded again at the same address.
  TestFactory factory(L"Shapes", L"frame");
  ASSERT_TRUE(Registrar().Register(&factory));
  ASSERT_TRUE(Registrar().Unregister(&factory));
  EXPECT_EQ(Registrar().Find(L"Shapes", L"frame"), nullptr);
  // The factory was gone before the first lookup, so its name was never read at all.
  EXPECT_EQ(factory.m_nGetName, 0);

  // The same address is added, removed and added again with no Find in between; the earlier
  // removal must not cancel the last registration.
  ASSERT_TRUE(Registrar().Register(&factory));
  ASSERT_TRUE(Registrar().Unregister(&factory));
  ASSERT_TRUE(Registrar().Register(&factory));
  EXPECT_EQ(Registrar().Find(L"Shapes", L"frame"), &factory);
  ASSERT_TRUE(Registrar().Unregister(&factory));
  // One Unregister is enough, so the repeated registrations left no second entry behind.
  EXPECT_EQ(Registrar().Find(L"Shapes", L"frame"), nullptr);
}

TEST(Registrar, TheEarliestOfTwoFactoriesOfOneNameIsFound) {
  TestFactory first(L"Shapes", L"frame");
  TestFactory second(L"Shapes", L"frame");
  ASSERT_TRUE(Registrar().Register(&first));
  // A second factory with the same names is accepted; only the same factory object counts as a
  // duplicate.
  ASSERT_TRUE(Registrar().Register(&second));
  EXPECT_EQ(Registrar().Find(L"Shapes", L"frame"), &first);
  ASSERT_TRUE(Registrar().Unregister(&first));
  // The later factory was hidden, not dropped, and is found as soon as the earlier one leaves.
  EXPECT_EQ(Registrar().Find(L"Shapes", L"frame"), &second);
  ASSERT_TRUE(Registrar().Unregister(&second));
  EXPECT_EQ(Registrar().Find(L"Shapes", L"frame"), nullptr);
}

}  // namespace
