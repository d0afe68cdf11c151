// The section's context over the real engine: the vault's root context made at the first log-on and found at the
// next, sections opened in a sub-context by the data store, the values of a sub-context hidden from the root
// context until they are handed over, the further sections a section opens, and the host ProgIDs of the vault.
#include "CKSContext.h"
#include "CKSSection.h"
#include "KsPreciseTime.h"
#include "KsSectionIds.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class SectionContexts : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    ASSERT_EQ(S_OK, store_->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&extended_)));
  }
  void TearDown() override {
    extended_.Reset();
    SectionTest::TearDown();
  }
  // A section of the vault opened by the data store in context (null: the root context).
  HRESULT OpenIn(IKSContext* context, ComPtr<IKSSection>& section, LONG switchToUser = 0) {
    return store_->OpenSection(BStr(u"").Get(), context, switchToUser, nullptr, 2, nullptr, &section);
  }
  static BStr IdOf(IKSContext* context) {
    BStr id;
    EXPECT_EQ(S_OK, context->get_ID(&id));
    return id;
  }
  static BStr PathOf(IKSSection* section) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    LONG count = 0;
    GUID* ids = nullptr;
    EXPECT_EQ(S_OK, extended->GetContextIds(&count, &ids));
    std::u16string text;
    for (LONG i = 0; i < count; ++i) {
      OLECHAR buffer[40];
      StringFromGUID2(ids[i], buffer, 40);
      text += buffer;
    }
    CoTaskMemFree(ids);
    return BStr(text);
  }

  ComPtr<IKSExtendedDataStore2> extended_;
};

constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};

BStr Text(const GUID& id) {
  OLECHAR buffer[40];
  StringFromGUID2(id, buffer, 40);
  return BStr(buffer);
}

class SectionContextsInVault : public SectionContexts {
 protected:
  std::u16string RootContextText() {
    KSDataStoreId store{};
    EXPECT_EQ(S_OK, extended_->get_DataStoreId(&store));
    return std::u16string(Text(KsRootContextId(KSSectionNumber{}, store)).View());
  }
  // A sub-context "Work" of the root context, committed; its ID text.
  std::u16string MakeSubContext() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
    ComPtr<IKSContext> root;
    EXPECT_EQ(S_OK, section->get_Context(&root)) << Why();
    ComPtr<IKSContext> work;
    EXPECT_EQ(S_OK, root->CreateSubContext(BStr(u"Work").Get(), 0, nullptr, &work)) << Why();
    const BStr id = IdOf(work.Get());
    EXPECT_EQ(S_OK, section->Commit());
    return std::u16string(id.View());
  }
  // A section opened by the data store in the context of that ID text, found through a root section.
  HRESULT OpenInContext(const std::u16string& id, ComPtr<IKSSection>& section) {
    ComPtr<IKSSection> atRoot;
    HRESULT hr = OpenIn(nullptr, atRoot);
    ComPtr<IKSContext> root;
    if (SUCCEEDED(hr)) hr = atRoot->get_Context(&root);
    ComPtr<IKSContext> context;
    if (SUCCEEDED(hr)) hr = root->GetContextByID(BStr(id).Get(), &context);
    if (SUCCEEDED(hr)) hr = OpenIn(context.Get(), section);
    return hr;
  }
  // A new versioned object made in section's current context with "Colour" written there; its ID.
  GUID MakeColouredObject(IKSSection* section, const char16_t* colour) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0x10, &object)) << Why();
    GUID id{};
    if (!object) return id;
    EXPECT_EQ(S_OK, object->GetID(&id));
    ComPtr<IKSExtendedObject> writable;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&writable)));
    EXPECT_EQ(S_OK, writable->SetAttribute(1, 2, BStr(u"Colour").Get(), VariantValue(colour).Get())) << Why();
    return id;
  }
  // "Colour" of the object as section sees it, or the failure of opening it.
  std::u16string ColourSeenBy(IKSSection* section, const GUID& id) {
    ComPtr<IKSObject> object;
    const HRESULT hr = section->OpenObject(id, &object);
    if (FAILED(hr)) return u"<cannot open>";
    ComPtr<IKSExtendedObject> readable;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&readable)));
    VariantValue value;
    EXPECT_EQ(S_OK, readable->GetAttribute(BStr(u"Colour").Get(), value.Ptr())) << Why();
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : u"<none>";
  }
};

TEST_F(SectionContextsInVault, TheRootContextIsMadeAtTheFirstLogOnAndFoundAtTheNext) {
  ComPtr<IKSSection> first;
  ASSERT_EQ(S_OK, OpenIn(nullptr, first)) << Why();
  EXPECT_EQ(RootContextText(), PathOf(first.Get()).View());
  ComPtr<IKSContext> context;
  ASSERT_EQ(S_OK, first->get_Context(&context)) << Why();
  EXPECT_EQ(RootContextText(), IdOf(context.Get()).View());
  BStr name;
  EXPECT_EQ(S_OK, context->get_Name(&name));
  EXPECT_EQ(u"Main", name.View());
  // Every call gives a new wrapper of the same context.
  ComPtr<IKSContext> again;
  ASSERT_EQ(S_OK, first->get_Context(&again));
  EXPECT_NE(context.Get(), again.Get());
  EXPECT_EQ(RootContextText(), IdOf(again.Get()).View());
  context.Reset();
  again.Reset();
  first.Reset();
  // The next log-on finds the root context made by the first one.
  ComPtr<IKSSection> next;
  ASSERT_EQ(S_OK, OpenIn(nullptr, next)) << Why();
  ComPtr<IKSContext> found;
  ASSERT_EQ(S_OK, next->get_Context(&found)) << Why();
  EXPECT_EQ(RootContextText(), IdOf(found.Get()).View());
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, next->get_RootObject(&root));
  LONG children = 0;
  ASSERT_EQ(S_OK, root->GetChildCount(KsSubContextLink, &children));
  EXPECT_EQ(1, children);
}

TEST_F(SectionContextsInVault, AContextIsNeededOnlyInAnOpenSection) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
  EXPECT_EQ(E_INVALIDARG, section->get_Context(nullptr));
  CKSSection::Setup setup;
  setup.dataStore = extended_.Get();
  ComPtr<CKSSection> unopened;
  unopened.Attach(new CKSSection(setup, nullptr));
  ComPtr<IKSContext> context;
  EXPECT_EQ(KSOM_E_NOTCONNECTED, unopened->get_Context(&context));
}

// A start context that is no braced ID refuses the log-on.
TEST_F(SectionContextsInVault, AStartContextThatIsNoIdRefusesTheLogOn) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
  ComPtr<IKSObject> root;
  ASSERT_EQ(S_OK, section->get_RootObject(&root));
  CKSSection::Setup setup;
  setup.server = server_.Get();
  setup.library = library_;
  setup.dataStore = extended_.Get();
  ComPtr<IKSDataServer> database;
  ASSERT_EQ(S_OK, extended_->get_DataServer(&database));
  setup.database = database.Get();
  ASSERT_EQ(S_OK, root->GetID(&setup.sectionId));
  setup.vaultName = u"Main";
  CKSError error;
  ComPtr<IKSSection> opened;
  EXPECT_EQ(KSOM_E_INVALIDLONGID, CKSSection::CreateInstance(error, setup, u"Work", &opened));
  EXPECT_FALSE(opened);
}

// A section opened by the data store in a sub-context works on the path root, sub-context; what it writes to
// an object made there stays in the sub-context until it is handed over to the root context.
TEST_F(SectionContextsInVault, ValuesOfASubContextReachTheRootOnlyWhenHandedOver) {
  const std::u16string work = MakeSubContext();
  GUID id{};
  {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInContext(work, inWork)) << Why();
    EXPECT_EQ(RootContextText() + work, PathOf(inWork.Get()).View());
    ComPtr<IKSContext> context;
    ASSERT_EQ(S_OK, inWork->get_Context(&context)) << Why();
    EXPECT_EQ(work, IdOf(context.Get()).View());
    id = MakeColouredObject(inWork.Get(), u"green");
    EXPECT_EQ(u"green", ColourSeenBy(inWork.Get(), id));
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  {
    ComPtr<IKSSection> atRoot;
    ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
    EXPECT_EQ(u"<cannot open>", ColourSeenBy(atRoot.Get(), id));
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInContext(work, inWork)) << Why();
    EXPECT_EQ(u"green", ColourSeenBy(inWork.Get(), id));
  }
  {
    // Handing over: the object's data moves from the sub-context's level to the root context's.
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInContext(work, inWork)) << Why();
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, inWork->OpenObject(id, &object)) << Why();
    ComPtr<IKSInternalSection> internal;
    ASSERT_EQ(S_OK, inWork->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal)));
    GUID workId{};
    GUID rootId{};
    ASSERT_EQ(S_OK, CLSIDFromString(work.c_str(), &workId));
    ASSERT_EQ(S_OK, CLSIDFromString(RootContextText().c_str(), &rootId));
    CKSError error;
    ASSERT_EQ(S_OK, KsMoveObjectToContext(error, internal.Get(), object.Get(), workId, rootId, 0)) << Why();
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  ComPtr<IKSSection> atRoot;
  ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
  EXPECT_EQ(u"green", ColourSeenBy(atRoot.Get(), id));
}

}  // namespace
