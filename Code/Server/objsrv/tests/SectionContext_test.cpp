// The section's context over the real engine: the vault's root context made at the first log-on and found at the
// next, sections opened in a sub-context by the data store, the values of a sub-context hidden from the root
// context until they are handed over, the further sections a section opens, and the host ProgIDs of the vault.
#include "CKSContext.h"
#include "CKSEDMBase.h"
#include "CKSSection.h"
#include "KsModelIds.h"
#include "KsPreciseTime.h"
#include "KsSectionIds.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <Com/OleAuto.h>
#include <Engine/EngineCodes.h>
#include <TestSupport/FaultVfs.h>
#include <sqlite3.h>
#include <Com/VariantValue.h>

#include <atomic>
#include <functional>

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

// A host class: it remembers the section it was bound to.
class TestHost final : public IPersistKSSection, public IDispatch {
 public:
  static inline IKSSection* boundTo = nullptr;  // not counted
  static inline std::atomic<int> live{0};
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    TestHost* made = new TestHost();
    const HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  TestHost() { ++live; }
  ~TestHost() { --live; }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_IPersistKSSection) {
      *ppv = static_cast<IPersistKSSection*>(this);
    } else if (iid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetClassID(BSTR*) override { return E_NOTIMPL; }
  HRESULT InitializeSection(IKSSection* section) override {
    boundTo = section;
    return S_OK;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> refs_{1};
};

constexpr CLSID kTestHostClass = {0x5EC7C0DE, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 9}};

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
  HRESULT OpenInContext(const std::u16string& id, ComPtr<IKSSection>& section, LONG switchToUser = 0) {
    ComPtr<IKSSection> atRoot;
    HRESULT hr = OpenIn(nullptr, atRoot);
    ComPtr<IKSContext> root;
    if (SUCCEEDED(hr)) hr = atRoot->get_Context(&root);
    ComPtr<IKSContext> context;
    if (SUCCEEDED(hr)) hr = root->GetContextByID(BStr(id).Get(), &context);
    if (SUCCEEDED(hr)) hr = OpenIn(context.Get(), section, switchToUser);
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
  ASSERT_EQ(S_OK, root->GetChildCount(kKsSubContextLink, &children));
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

// The further sections a section opens: their context, moment and open mode.
TEST_F(SectionContextsInVault, FurtherSectionsTakeTheirContextMomentAndMode) {
  const std::u16string work = MakeSubContext();
  GUID workId{};
  ASSERT_EQ(S_OK, CLSIDFromString(work.c_str(), &workId));
  ComPtr<IKSSection> inWork;
  ASSERT_EQ(S_OK, OpenInContext(work, inWork)) << Why();
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, inWork.As(&extended));
  ComPtr<IKSContext> rootContext;
  {
    ComPtr<IKSContext> workContext;
    ASSERT_EQ(S_OK, inWork->get_Context(&workContext));
    ASSERT_EQ(S_OK, workContext->get_ParentContext(&rootContext)) << Why();
  }
  const DATE past = KsGetPreciseSystemDate();
  const std::u16string root = RootContextText();
  const struct Case {
    const char* what;
    std::function<HRESULT(IKSSection**)> open;
    std::u16string path;
    LONG present;
    LONG mode;
  } cases[] = {
      {"at the present", [&](IKSSection** s) { return inWork->OpenSectionAtMoment(0, s); }, root + work, 1, 2},
      {"at a date", [&](IKSSection** s) { return inWork->OpenSectionAtMoment(past, s); }, root + work, 0, 2},
      {"in a context", [&](IKSSection** s) { return extended->OpenSectionAtContext(workId, 0, s); }, root + work, 1,
       2},
      {"a clone", [&](IKSSection** s) { return inWork->CloneSection(nullptr, s); }, root, 1, 2},
      {"a clone in a context", [&](IKSSection** s) { return inWork->CloneSection(rootContext.Get(), s); }, root, 1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSection> further;
    ASSERT_EQ(S_OK, c.open(&further)) << Why();
    EXPECT_EQ(c.path, PathOf(further.Get()).View());
    LONG present = -1;
    EXPECT_EQ(S_OK, further->get_IsPresent(&present));
    EXPECT_EQ(c.present, present != 0 ? 1 : 0);
    LONG mode = 0;
    EXPECT_EQ(S_OK, further->get_OpenMode(&mode));
    EXPECT_EQ(c.mode, mode);
    BStr login;
    BStr ours;
    ComPtr<IKSExtendedSection> furtherExtended;
    ASSERT_EQ(S_OK, further.As(&furtherExtended));
    EXPECT_EQ(S_OK, furtherExtended->get_LoginName(&login));
    EXPECT_EQ(S_OK, extended->get_LoginName(&ours));
    EXPECT_EQ(ours.View(), login.View());
  }
  // A clone of a section at a date shows that date too.
  ComPtr<IKSSection> atDate;
  ASSERT_EQ(S_OK, inWork->OpenSectionAtMoment(past, &atDate)) << Why();
  ComPtr<IKSSection> clone;
  ASSERT_EQ(S_OK, atDate->CloneSection(nullptr, &clone)) << Why();
  LONG present = -1;
  EXPECT_EQ(S_OK, clone->get_IsPresent(&present));
  EXPECT_EQ(0, present);
  DATE shown = 0;
  EXPECT_EQ(S_OK, clone->get_MomentDate(&shown));
  EXPECT_NEAR(past, shown, 1.0 / 86400);
  EXPECT_EQ(E_INVALIDARG, inWork->CloneSection(nullptr, nullptr));
  EXPECT_EQ(E_INVALIDARG, inWork->OpenSectionAtMoment(0, nullptr));
}

// A clone that joins the transaction is kept or dropped with the section it joined.
TEST_F(SectionContextsInVault, AJoinedCloneEndsWithItsCoordinator) {
  const struct Case {
    const char* what;
    bool commit;
  } cases[] = {{"committed", true}, {"aborted", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GUID id{};
    {
      ComPtr<IKSSection> coordinator;
      ASSERT_EQ(S_OK, OpenIn(nullptr, coordinator)) << Why();
      ComPtr<IKSSection> clone;
      ASSERT_EQ(S_OK, coordinator->CloneSectionInTransaction(nullptr, &clone)) << Why();
      ComPtr<IKSExtendedSection> extended;
      ASSERT_EQ(S_OK, clone.As(&extended));
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0, &object)) << Why();
      ASSERT_EQ(S_OK, object->GetID(&id));
      // The coordinator sees what its clone made.
      ComPtr<IKSObject> seen;
      EXPECT_EQ(S_OK, coordinator->OpenObject(id, &seen)) << Why();
      seen.Reset();
      object.Reset();
      EXPECT_EQ(S_OK, c.commit ? coordinator->Commit() : coordinator->Abort());
      clone.Reset();
    }
    ComPtr<IKSSection> reader;
    ASSERT_EQ(S_OK, OpenIn(nullptr, reader)) << Why();
    ComPtr<IKSObject> object;
    EXPECT_EQ(c.commit, SUCCEEDED(reader->OpenObject(id, &object)));
  }
}

// A section asked to switch to the user's context works in the caller's own context below its start context; a
// start context that is a user context already cannot be switched from.
TEST_F(SectionContextsInVault, TheSwitchLeadsIntoTheCallersOwnContext) {
  const std::u16string work = MakeSubContext();
  {
    // The caller's user context below "Work", made as the context wrapper makes a missing one.
    ComPtr<IKSSection> atRoot;
    ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
    ComPtr<IKSContext> root;
    ASSERT_EQ(S_OK, atRoot->get_Context(&root));
    ComPtr<IKSContext> workContext;
    ASSERT_EQ(S_OK, root->GetContextByID(BStr(work).Get(), &workContext)) << Why();
    BStr caller;
    ASSERT_EQ(S_OK, atRoot->get_User(&caller));
    ComPtr<IUnknown> parent;
    CKSError error;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(error, workContext.Get(), &parent));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, atRoot.As(&extended));
    GUID id{};
    ASSERT_EQ(S_OK, extended->NewObjectId(&id));
    ComPtr<CKSContext> creator;
    creator.Attach(new CKSContext(library_));
    ASSERT_EQ(S_OK, KsCreateContext(creator.Get(), 1, parent.Get(), atRoot.Get(), caller.Get(), 0, nullptr, id, nullptr))
        << WideToUtf8(std::u16string(creator->Error().Description()));
    ASSERT_EQ(S_OK, atRoot->Commit());
  }
  ComPtr<IKSSection> switched;
  ASSERT_EQ(S_OK, OpenInContext(work, switched, 1)) << Why();
  ComPtr<IKSContext> own;
  ASSERT_EQ(S_OK, switched->get_Context(&own)) << Why();
  VARIANT_BOOL user = VARIANT_FALSE;
  EXPECT_EQ(S_OK, own->get_IsUserMode(&user));
  EXPECT_NE(VARIANT_FALSE, user);
  BStr name;
  BStr caller;
  EXPECT_EQ(S_OK, own->get_Name(&name));
  EXPECT_EQ(S_OK, switched->get_User(&caller));
  EXPECT_EQ(caller.View(), name.View());
  EXPECT_EQ(RootContextText() + work + std::u16string(IdOf(own.Get()).View()), PathOf(switched.Get()).View());
  // A section started in that user context with the switch asked is refused.
  ComPtr<IKSSection> refused;
  EXPECT_EQ(E_INVALIDARG, OpenIn(own.Get(), refused, 1));
  // Without the switch it opens there.
  ComPtr<IKSSection> inOwn;
  ASSERT_EQ(S_OK, OpenIn(own.Get(), inOwn)) << Why();
  EXPECT_EQ(PathOf(switched.Get()).View(), PathOf(inOwn.Get()).View());
}

// The caller's own context, missing, is made and committed in a second section at the switch; when that commit
// fails (a full disk: every write of the data store's files refused) the switch fails with the commit's code and
// reason, never as a context that is not there; once the disk has room the switch makes it.
class SectionContextsOnAFullDisk : public SectionContextsInVault {
 protected:
  // The fault layer goes under SQLite before the data store's files are opened.
  void SetUp() override {
    FaultVfs::Install();
    SectionContextsInVault::SetUp();
  }
};

TEST_F(SectionContextsOnAFullDisk, AnOwnContextThatCannotBeCommittedFailsTheSwitchWithTheReason) {
  const std::u16string work = MakeSubContext();
  ComPtr<IKSSection> switched;
  FaultVfs::Arm({1, SQLITE_FULL, true, root_.path() + "/Main/data"});
  const HRESULT full = OpenInContext(work, switched, 1);
  const std::string why = Why();
  ASSERT_TRUE(FaultVfs::Disarm().Hit());
  EXPECT_EQ(KSCI_E_DISK_FULL, full) << why;
  EXPECT_NE(std::string::npos, why.find("database or disk is full")) << why;
  EXPECT_EQ(nullptr, switched.Get());
  ASSERT_EQ(S_OK, OpenInContext(work, switched, 1)) << Why();
  ComPtr<IKSContext> own;
  ASSERT_EQ(S_OK, switched->get_Context(&own)) << Why();
  VARIANT_BOOL user = VARIANT_FALSE;
  EXPECT_EQ(S_OK, own->get_IsUserMode(&user));
  EXPECT_NE(VARIANT_FALSE, user);
}

// The host ProgIDs are texts of the vault's root object: "" until written, kept once committed.
TEST_F(SectionContextsInVault, HostProgIdsAreKeptOnTheVaultRoot) {
  using Put = HRESULT (IKSSection::*)(BSTR);
  using Get = HRESULT (IKSSection::*)(BSTR*);
  const struct Case {
    const char* what;
    Put put;
    Get get;
  } cases[] = {
      {"vault", &IKSSection::put_HostProgID, &IKSSection::get_HostProgID},
      {"root context", &IKSSection::put_RootContextHostProgID, &IKSSection::get_RootContextHostProgID},
      {"context", &IKSSection::put_ContextHostProgID, &IKSSection::get_ContextHostProgID},
      {"user context", &IKSSection::put_UserContextHostProgID, &IKSSection::get_UserContextHostProgID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string progId = u"Host." + Utf8ToWide(c.what);
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
      BStr text;
      ASSERT_EQ(S_OK, (section.Get()->*c.get)(&text)) << Why();
      EXPECT_EQ(u"", text.View());
      EXPECT_EQ(E_INVALIDARG, (section.Get()->*c.put)(nullptr));
      EXPECT_EQ(E_INVALIDARG, (section.Get()->*c.get)(nullptr));
      ASSERT_EQ(S_OK, (section.Get()->*c.put)(BStr(progId).Get())) << Why();
      ASSERT_EQ(S_OK, section->Commit());
    }
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
    BStr text;
    ASSERT_EQ(S_OK, (section.Get()->*c.get)(&text)) << Why();
    EXPECT_EQ(progId, text.View());
  }
}

// The vault's host object: made from "_HOSTPROGID" and bound to the section; a vault naming no class or one
// that is not there gets the errors naming the text.
TEST_F(SectionContextsInVault, TheHostObjectIsTheClassTheVaultNames) {
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
  ComPtr<IDispatch> host;
  EXPECT_EQ(E_INVALIDARG, section->CreateHostObject(nullptr));
  EXPECT_EQ(KSOM_E_CLASSNOTREGISTERED, section->CreateHostObject(&host));
  ASSERT_EQ(S_OK, section->put_HostProgID(BStr(u"No.Such.Host").Get())) << Why();
  EXPECT_EQ(KSOM_E_CLASSNOTREGISTERED, section->CreateHostObject(&host));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"No.Such.Host"));
  const BStr classText = Text(kTestHostClass);
  ASSERT_EQ(S_OK, section->put_HostProgID(classText.Get()));
  EXPECT_EQ(KSOM_E_CANNOTCREATEINSTANCE, section->CreateHostObject(&host));
  EXPECT_FALSE(host);
  IUnknown* factory = nullptr;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&TestHost::Create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kTestHostClass, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  TestHost::boundTo = nullptr;
  EXPECT_EQ(S_OK, section->CreateHostObject(&host)) << Why();
  EXPECT_TRUE(host);
  EXPECT_EQ(1, TestHost::live.load());
  EXPECT_EQ(section.Get(), TestHost::boundTo);
  host.Reset();
  EXPECT_EQ(0, TestHost::live.load());
  CoRevokeClassObject(cookie);
  factory->Release();
}

}  // namespace
