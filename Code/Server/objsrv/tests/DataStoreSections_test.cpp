// The sections of a data store over the real engine: the section directory on the root item, creation of the
// default section on first open, listing and counting, the one-vault rule, refused open arguments, and the
// search for the data store of an identifier.
#include "KsDataStoreRegistry.h"
#include "KsObjectId.h"
#include "KsVaultAddress.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomDataStore.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <cstring>
#include <functional>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineServer.h>

namespace {

class DataStoreSections : public SectionTest {
 protected:
  KSDataStoreId StoreId(IKSDataStore* store) {
    ComPtr<IKSExtendedDataStore2> extended;
    EXPECT_EQ(S_OK, store->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&extended)));
    KSDataStoreId id{};
    EXPECT_EQ(S_OK, extended->get_DataStoreId(&id));
    return id;
  }
  // A string property of the data store's root item, read in a transaction of its own ("<absent>" when none).
  std::u16string RootText(const std::u16string& name) {
    ComPtr<IKSExtendedDataStore2> extended;
    store_->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&extended));
    ComPtr<IKSDataServer> data;
    EXPECT_EQ(S_OK, extended->get_DataServer(&data));
    ComPtr<IUnknown> begun;
    EXPECT_EQ(S_OK, data->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &begun));
    ComPtr<IKSServiceProvider> services;
    begun->QueryInterface(IID_IKSServiceProvider, reinterpret_cast<void**>(&services));
    ComPtr<IUnknown> service;
    services->GetService(IID_IKSCompoundItemService, &service);
    ComPtr<IKSCompoundItemService> items;
    service->QueryInterface(IID_IKSCompoundItemService, reinterpret_cast<void**>(&items));
    GUID rootId = kKsDataStoreRootClass;
    std::memcpy(reinterpret_cast<BYTE*>(&rootId) + 10, StoreId(store_.Get()).bytes, 6);
    ComPtr<IKSItem> root;
    EXPECT_EQ(S_OK, items->OpenItem(rootId, &root));
    VariantValue value;
    EXPECT_EQ(S_OK, root->GetAttribute(BStr(name).Get(), 0, nullptr, &value));
    ComPtr<IKSTransaction> transaction;
    begun->QueryInterface(IID_IKSTransaction, reinterpret_cast<void**>(&transaction));
    transaction->Abort();
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : u"<absent>";
  }
  // The pairs of get_Sections as "name=display" texts.
  std::vector<std::u16string> Sections() {
    VariantValue list;
    EXPECT_EQ(S_OK, store_->get_Sections(&list)) << WideToUtf8(KsTestThreadErrorText());
    std::vector<std::u16string> texts;
    if (list.Type() != (VT_ARRAY | VT_VARIANT)) return texts;
    LONG upper = -1;
    SafeArrayGetUBound(list.Get().parray, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
      VariantValue pair;
      SafeArrayGetElement(list.Get().parray, &i, &pair);
      VariantValue name;
      VariantValue display;
      LONG at = 0;
      SafeArrayGetElement(pair.Get().parray, &at, &name);
      at = 1;
      SafeArrayGetElement(pair.Get().parray, &at, &display);
      texts.push_back(std::u16string(name.Get().bstrVal) + u"=" + display.Get().bstrVal);
    }
    return texts;
  }
  LONG SectionCount() {
    ComPtr<IKSDataStore2> counted;
    store_->QueryInterface(IID_IKSDataStore2, reinterpret_cast<void**>(&counted));
    LONG count = -1;
    EXPECT_EQ(S_OK, counted->GetSectionCount(&count)) << WideToUtf8(KsTestThreadErrorText());
    return count;
  }
  // Opens (and so creates) the default section; the open itself may still be refused further on.
  void MakeDefaultSection() {
    ComPtr<IKSSection> section;
    const HRESULT hr = OpenSection(section);
    EXPECT_TRUE(SUCCEEDED(hr) || hr == E_NOTIMPL) << std::hex << hr << WideToUtf8(KsTestThreadErrorText());
  }
};

TEST_F(DataStoreSections, ANewDataStoreListsItsDefaultSectionWithoutHavingOne) {
  EXPECT_EQ(0, SectionCount());
  EXPECT_EQ(std::vector<std::u16string>{u"Main=Main"}, Sections());
}

// The first open by the empty name creates the default section: number X0000 and its three directory entries.
TEST_F(DataStoreSections, TheFirstOpenCreatesTheDefaultSectionAndItsDirectory) {
  MakeDefaultSection();
  EXPECT_EQ(1, SectionCount());
  EXPECT_EQ(std::vector<std::u16string>{u"Main=Main"}, Sections());
  const std::u16string idText = RootText(u"X0000");
  GUID rootId{};
  ASSERT_EQ(S_OK, KsParseObjectId(idText.c_str(), &rootId)) << WideToUtf8(idText);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&rootId);
  EXPECT_EQ(0, bytes[8]);
  EXPECT_EQ(0, bytes[9]);
  EXPECT_EQ(0, std::memcmp(bytes + 10, StoreId(store_.Get()).bytes, 6));
  EXPECT_EQ(u"Main", RootText(idText));
  EXPECT_EQ(u"X0000", RootText(u"\x0001Main\x0001"));
  EXPECT_EQ(u"<absent>", RootText(u"X0001"));
}

TEST_F(DataStoreSections, ADataStoreHoldsOneVaultUnderAUniqueName) {
  MakeDefaultSection();
  const struct Case {
    const char16_t* name;
    HRESULT expected;
  } cases[] = {
      {u"Main", KSOM_E_SECTIONEXISTS},
      {u"Other", KSOM_E_ONLYONEVAULTALLOWED},
      {u"", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(c.expected, store_->CreateSection(BStr(c.name).Get(), 1));
  }
  EXPECT_EQ(1, SectionCount());
}

// Arguments the open refuses are refused before anything is made.
TEST_F(DataStoreSections, RefusedOpenArgumentsMakeNothing) {
  ComPtr<IKSExtendedDataStore2> extended;
  ASSERT_EQ(S_OK, store_->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&extended)));
  ComPtr<IKSDataStore4> store4;
  ASSERT_EQ(S_OK, store_->QueryInterface(IID_IKSDataStore4, reinterpret_cast<void**>(&store4)));
  VARIANT moment;
  moment.vt = VT_DATE;
  moment.date = 40000;
  const KSSectionNumber unknown{{1, 1}};
  const struct Case {
    const char* what;
    HRESULT expected;
    std::function<HRESULT(ComPtr<IKSSection>&)> open;
  } cases[] = {
      {"moment with the user context", E_INVALIDARG,
       [&](ComPtr<IKSSection>& s) { return store4->OpenSection3(BStr(u"").Get(), &moment, nullptr, 1, 1, nullptr, 2, nullptr, &s); }},
      {"moment in open mode 1", E_INVALIDARG,
       [&](ComPtr<IKSSection>& s) { return store4->OpenSection3(BStr(u"").Get(), &moment, nullptr, 0, 1, nullptr, 1, nullptr, &s); }},
      {"no out pointer", E_INVALIDARG,
       [&](ComPtr<IKSSection>&) { return store4->OpenSection3(BStr(u"").Get(), nullptr, nullptr, 0, 1, nullptr, 2, nullptr, nullptr); }},
      {"unknown number", KSOM_E_SECTIONNOTFOUND,
       [&](ComPtr<IKSSection>& s) { return extended->OpenSectionByNumber(&unknown, nullptr, nullptr, 0, 1, nullptr, 2, nullptr, &s); }},
      {"moment by number with the user context", E_INVALIDARG,
       [&](ComPtr<IKSSection>& s) { return extended->OpenSectionByNumber(&unknown, &moment, nullptr, 1, 1, nullptr, 2, nullptr, &s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section;
    EXPECT_EQ(c.expected, c.open(section));
    EXPECT_FALSE(section);
  }
  EXPECT_EQ(0, SectionCount());
  MakeDefaultSection();
  ComPtr<IKSSection> section;
  EXPECT_EQ(KSOM_E_SECTIONNOTFOUND, store_->OpenSection(BStr(u"Elsewhere").Get(), nullptr, 0, nullptr, 2, nullptr, &section));
  const std::u16string text = KsTestThreadErrorText();
  EXPECT_NE(std::u16string::npos, text.find(u"Elsewhere")) << WideToUtf8(text);
}

// The identifier of this data store goes to its own sections without the registry; another identifier is
// searched among the installed data stores first, so a remembered remote cannot stand in for a local one, and
// a remembered entry without identifier does not end the search.
TEST_F(DataStoreSections, TheDataStoreOfAnIdentifierIsFoundLocalFirst) {
  ASSERT_EQ(S_OK, CreateDataStore(u"Second")) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSDataStore> second;
  ASSERT_EQ(S_OK, server_->GetDataStore(BStr(u"Second").Get(), &second));
  const KSDataStoreId secondId = StoreId(second.Get());
  const std::u16string known = std::u16string(KsGetProductRoot()) + u"\\Known DataStores";
  KsTestWriteString(HKEY_LOCAL_MACHINE, known + u"\\AHOST\\NoId", u"Other", u"x");
  KsTestWriteString(HKEY_LOCAL_MACHINE, known + u"\\BHOST\\Remote", u"DataStoreID", u"X0A0B0C0D0E0F");
  KsTestWriteString(HKEY_LOCAL_MACHINE, known + u"\\BHOST\\Imposter", u"DataStoreID",
                    KsFormatHexId(secondId.bytes, 6));

  ComPtr<IKSExtendedDataStore2> extended;
  ASSERT_EQ(S_OK, store_->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&extended)));
  const KSSectionNumber number{{0, 0}};
  const KSDataStoreId remote{{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}};
  const KSDataStoreId nobody{{9, 9, 9, 9, 9, 9}};
  const KSDataStoreId own = StoreId(store_.Get());
  const struct Case {
    const char* what;
    const KSDataStoreId* id;
    HRESULT expected;
  } cases[] = {
      {"the installed data store, not the imposter", &secondId, KSOM_E_SECTIONNOTFOUND},
      {"a remembered remote, past the entry without identifier", &remote, KSOM_E_CANNOTCONNECTTODATASTORE},
      {"nobody's", &nobody, KSOM_E_DATASTORENOTREGISTERED},
      {"its own, without a section", &own, KSOM_E_SECTIONNOTFOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> section;
    EXPECT_EQ(c.expected, extended->OpenSectionByDataStoreId(&number, c.id, nullptr, nullptr, 0, 1, nullptr, 2,
                                                             nullptr, &section));
  }
}

}  // namespace
