// SPDX-License-Identifier: Apache-2.0
// The module loaded by a host written from the contract alone, not from our headers or our
// stand-in: every import resolves at dlopen with RTLD_NOW, and load, selection change, read,
// apply, undo and unload run with no call outside the contract.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Outsider.h"

namespace {

using outsider::TheWorld;

// Identifiers from the contract.
const GUID kComponentInterfaceId = {0x7DCDF4A4, 0x267A, 0x11D4, {0xB6, 0xB9, 0x00, 0x90, 0x27, 0x58, 0x6C, 0x66}};
const GUID kEllipseToolCoreId = {0xC27C5816, 0x05A8, 0x4E40, {0xA9, 0x58, 0x7C, 0xBA, 0x18, 0x30, 0x9F, 0xAB}};

// The host libraries in the process, by file: the module must have found this host's, never the
// stand-in's.
std::vector<std::string> HostLibrariesLoaded() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const std::string path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        const std::string file = path.substr(path.rfind('/') + 1);
        // Versioned or not: the stand-in's files are libTvoUtils.so.1 and so on.
        for (const char* name :
             {"libTvoUtils.so", "libDataBinding.so", "libTvoFrmWk.so", "libVgxCore.so", "libBaseToolCore.so"}) {
          if (file == name || file.starts_with(std::string(name) + ".")) {
            static_cast<std::vector<std::string>*>(data)->push_back(path);
          }
        }
        return 0;
      },
      &paths);
  return paths;
}

double ReadDouble(IDataSource& source, const wchar_t* name) {
  std::string type;
  const TvoUtils::DelegateMemento memento = outsider::Delegate(source, name, &type);
  EXPECT_EQ(type, "double()") << "the getter's signature";
  if (memento.m_pfnCode == nullptr) {
    ADD_FAILURE() << "no getter";
    return -1;
  }
  return reinterpret_cast<double (*)(void*)>(memento.m_pfnCode)(memento.m_pObject);
}

void WriteDouble(IDataSource& source, const wchar_t* name, double value) {
  std::string type;
  const TvoUtils::DelegateMemento memento = outsider::Delegate(source, name, &type);
  EXPECT_EQ(type, "void(const double&)") << "the setter's signature";
  ASSERT_NE(memento.m_pfnCode, nullptr);
  reinterpret_cast<void (*)(void*, const double&)>(memento.m_pfnCode)(memento.m_pObject, value);
}

TEST(OutsiderHost, RunsTheModuleFromLoadToUnload) {
  // Load: every import resolves now, against this host.
  void* module = dlopen(ETC_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  const std::vector<std::string> hostLibraries = HostLibrariesLoaded();
  EXPECT_EQ(hostLibraries.size(), 5U);
  for (const std::string& path : hostLibraries) {
    EXPECT_NE(path.find("/outsider/"), std::string::npos) << path << " is not this host's";
  }
  ASSERT_EQ(outsider::Factories().size(), 1U) << "the factory registered at load";
  EXPECT_EQ(CString(outsider::Factories()[0]->GetName()), L"WEllipseDataSource");
  EXPECT_EQ(CString(outsider::Factories()[0]->GetContextName()), L"frame");

  auto entry = reinterpret_cast<ITavloCmn_Component* (*)()>(dlsym(module, "CreateQuilCoreComponent"));
  ASSERT_NE(entry, nullptr);
  ITavloCmn_Component* component = entry();
  void* found = nullptr;
  EXPECT_TRUE(component->FindInterface(kComponentInterfaceId, &found));
  EXPECT_EQ(found, component);
  EXPECT_EQ(std::memcmp(&kEllipseToolCoreId, &static_cast<const GUID&>(component->GetComponentGuid()), 16), 0);
  EXPECT_EQ(component->GetComponentName(), L"EllipseToolCore");

  // The framework makes the data source by name; it starts on the preferences.
  IDataSource* source = outsider::CreateDataSource(TheWorld().frame, L"WEllipseDataSource");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(TheWorld().frame.GetDataSource(L"WEllipseDataSource"), source);
  outsider::InitPendingListeners();
  for (const wchar_t* name : {L"SelectionChange", L"NewDocument", L"CloseDocument"}) {
    EXPECT_EQ(outsider::EventTable().m_Map.count(name), 1U) << "subscribed";
  }
  EXPECT_EQ(ReadDouble(*source, L"get_EndingAngle"), 270.0) << "the preferences' ending angle";

  // Selection change: two arcs from 0 to 90 degrees, object convention, selected.
  auto* document = new outsider::Document;
  TheWorld().pDocument = document;
  document->AddEllipse(0, 90000000);
  document->AddEllipse(0, 90000000);
  document->SelectAll();
  outsider::RaiseEvent(L"SelectionChange");

  // Read: the policy this host made started clean, so only the module's own dirty mark makes it read.
  EXPECT_EQ(ReadDouble(*source, L"get_StartingAngle"), 270.0);
  EXPECT_EQ(ReadDouble(*source, L"get_EndingAngle"), 0.0);

  // Apply: each arc is replaced by a changed copy inside one bracket, with one undo step.
  WriteDouble(*source, L"put_StartingAngle", 45.0);
  ASSERT_EQ(document->m_Undo.size(), 1U);
  EXPECT_TRUE(document->m_Undo[0].bPropertiesEdit);
  EXPECT_EQ(document->m_Undo[0].replacements.size(), 2U);
  EXPECT_EQ(document->m_nBracket, 0);
  EXPECT_EQ(document->m_nEditStarts, 1);
  for (const outsider::Node* node : document->m_Nodes) {
    EXPECT_EQ(node->record.ellpath.nEndAngle, 315000000);
    EXPECT_EQ(node->record.ellpath.nStartAngle, 0);
  }
  EXPECT_EQ(ReadDouble(*source, L"get_StartingAngle"), 45.0);

  // Undo: the originals are back, and a new read shows them.
  document->Undo();
  for (const outsider::Node* node : document->m_Nodes) {
    EXPECT_EQ(node->record.ellpath.nEndAngle, 90000000);
  }
  outsider::RaiseEvent(L"SelectionChange");
  EXPECT_EQ(ReadDouble(*source, L"get_StartingAngle"), 270.0);

  // Unload: the data sources go first, then the module, whose factory unregisters and whose
  // component leaves the event table.
  outsider::DestroyAll(TheWorld().frame);
  TheWorld().pDocument = nullptr;
  delete document;
  EXPECT_EQ(dlclose(module), 0);
  EXPECT_EQ(dlopen(ETC_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stays loaded";
  EXPECT_TRUE(outsider::Factories().empty());
  ASSERT_EQ(outsider::NamesAtUnregister().size(), 1U);
  EXPECT_EQ(outsider::NamesAtUnregister()[0], L"WEllipseDataSource") << "the name is valid through Unregister";
  EXPECT_TRUE(outsider::EventTable().m_Map.empty());

  EXPECT_EQ(outsider::Complaints(), std::vector<std::string>{}) << "calls outside the contract";
}

}  // namespace
