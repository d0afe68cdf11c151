// The section's contexts over the real engine: the context path as text, an item's last context, and the purge
// of a context tree, which takes the contexts flagged to go with it and leaves the vault consistent, or refuses
// and changes nothing.
#include "CKSContext.h"
#include "CKSSimpleContext.h"
#include "KsModelIds.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

constexpr LONG kGoesWithParent = 3;  // flags with the purge bit
constexpr LONG kStays = 0;

class SectionContexts : public SectionTest {
 protected:
  HRESULT OpenIn(IKSContext* context, ComPtr<IKSSection>& section) {
    return store_->OpenSection(BStr(u"").Get(), context, 0, nullptr, 2, nullptr, &section);
  }
  // A section in the context with that ID, found through a section of the root context.
  HRESULT OpenInContext(const GUID& id, ComPtr<IKSSection>& section) {
    ComPtr<IKSSection> atRoot;
    HRESULT hr = OpenIn(nullptr, atRoot);
    ComPtr<IKSContext> root;
    if (SUCCEEDED(hr)) hr = atRoot->get_Context(&root);
    ComPtr<IKSContext> context;
    if (SUCCEEDED(hr)) hr = root->GetContextByID(Text(id).Get(), &context);
    if (SUCCEEDED(hr)) hr = OpenIn(context.Get(), section);
    return hr;
  }
  static BStr Text(const GUID& id) {
    OLECHAR buffer[40];
    StringFromGUID2(id, buffer, 40);
    return BStr(buffer);
  }
  static GUID IdOf(IKSContext* context) {
    BStr text;
    EXPECT_EQ(S_OK, context->get_ID(&text));
    GUID id{};
    CLSIDFromString(text.Get(), &id);
    return id;
  }
  // A context below parent, committed with the section that made it; its ID.
  GUID MakeContext(const GUID* parent, const char16_t* name, LONG flags) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
    ComPtr<IKSContext> root;
    EXPECT_EQ(S_OK, section->get_Context(&root)) << Why();
    ComPtr<IKSContext> above = root;
    if (parent) {
      EXPECT_EQ(S_OK, root->GetContextByID(Text(*parent).Get(), &above)) << Why();
    }
    ComPtr<IKSContext> made;
    EXPECT_EQ(S_OK, above->CreateSubContext(BStr(name).Get(), flags, nullptr, &made)) << Why();
    EXPECT_EQ(S_OK, section->Commit());
    return made ? IdOf(made.Get()) : GUID{};
  }
  // A user context named user below the context with that ID, committed; its ID.
  GUID MakeUserContext(const GUID& parent, const char16_t* user) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
    ComPtr<IKSContext> root;
    EXPECT_EQ(S_OK, section->get_Context(&root)) << Why();
    ComPtr<IKSContext> above;
    EXPECT_EQ(S_OK, root->GetContextByID(Text(parent).Get(), &above)) << Why();
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, above->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    GUID id{};
    EXPECT_EQ(S_OK, extended->NewObjectId(&id));
    ComPtr<CKSContext> caller;
    caller.Attach(new CKSContext(library_));
    ComPtr<IKSContext> made;
    EXPECT_EQ(S_OK, KsCreateContext(caller.Get(), 1, object.Get(), section.Get(), user, 0, nullptr, id, &made))
        << Why();
    EXPECT_EQ(S_OK, section->Commit());
    return id;
  }
  // Whether the engine still has the item.
  bool Exists(const GUID& id) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSCompoundItemService> items;
    EXPECT_EQ(S_OK, extended->get_CompoundItemService(&items));
    ComPtr<IKSItem> item;
    const HRESULT hr = items->OpenItem(id, &item);
    EXPECT_TRUE(hr == S_OK || hr == KSCI_E_NOOBJECT) << std::hex << hr;
    return hr == S_OK;
  }
  LONG SubContextsOfRoot() {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
    ComPtr<IKSContext> root;
    EXPECT_EQ(S_OK, section->get_Context(&root)) << Why();
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, root->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    ComPtr<IKSObject> typed;
    EXPECT_EQ(S_OK, object.As(&typed));
    LONG count = -1;
    EXPECT_EQ(S_OK, typed->GetChildCount(kKsSubContextLink, &count)) << Why();
    return count;
  }
};

TEST_F(SectionContexts, PurgingAContextTreeTakesWhatGoesWithItAndLeavesTheVaultConsistent) {
  const GUID work = MakeContext(nullptr, u"Work", kStays);
  const GUID child = MakeContext(&work, u"Child", kGoesWithParent);
  const GUID grandchild = MakeContext(&child, u"Grandchild", kGoesWithParent);
  const GUID sibling = MakeContext(nullptr, u"Sibling", kStays);
  ASSERT_EQ(2, SubContextsOfRoot());
  // A user's own context below the work area goes with it.
  const GUID own = MakeUserContext(work, u"alice");
  ASSERT_TRUE(Exists(own));
  {
    ComPtr<IKSSection> inWork;
    ASSERT_EQ(S_OK, OpenInContext(work, inWork)) << Why();
    ASSERT_EQ(S_OK, inWork->PurgeCurrentContext()) << Why();
    ASSERT_EQ(S_OK, inWork->Commit());
  }
  for (const GUID& gone : {work, child, grandchild, own}) EXPECT_FALSE(Exists(gone));
  EXPECT_TRUE(Exists(sibling));
  EXPECT_EQ(1, SubContextsOfRoot());
  // The vault goes on: a log-on finds its root context and the context that stayed.
  ComPtr<IKSSection> inSibling;
  EXPECT_EQ(S_OK, OpenInContext(sibling, inSibling)) << Why();
}

// A purge that would leave a context without its parent, or an object in no context, is refused whole.
TEST_F(SectionContexts, APurgeThatWouldLeaveSomethingBehindChangesNothing) {
  const GUID work = MakeContext(nullptr, u"Work", kStays);
  const GUID kept = MakeContext(&work, u"Kept", kStays);
  const GUID busy = MakeContext(nullptr, u"Busy", kStays);
  {
    ComPtr<IKSSection> inBusy;
    ASSERT_EQ(S_OK, OpenInContext(busy, inBusy)) << Why();
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, inBusy->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0x10, &object)) << Why();
    ASSERT_EQ(S_OK, inBusy->Commit());
  }
  const struct Case {
    const char* name;
    GUID context;
    HRESULT expected;
  } cases[] = {
      {"a sub-context that stays", work, KSOM_E_CONTEXTSTILLACTIVE},
      {"an object changed there", busy, KSOM_E_CONTEXTSTILLACTIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenInContext(c.context, section)) << Why();
    EXPECT_EQ(c.expected, section->PurgeCurrentContext());
    EXPECT_EQ(S_OK, section->Commit()) << "a refused purge leaves the transaction usable";
  }
  for (const GUID& stays : {work, kept, busy}) EXPECT_TRUE(Exists(stays));
  EXPECT_EQ(2, SubContextsOfRoot());

  ComPtr<IKSSection> atRoot;
  ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
  EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, atRoot->PurgeCurrentContext());
}

TEST_F(SectionContexts, AContextsPathTextIsWrittenAgain) {
  const GUID work = MakeContext(nullptr, u"Work", kStays);
  const GUID child = MakeContext(&work, u"Child", kStays);
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, section->OpenObject(child, &object)) << Why();
  ComPtr<IKSExtendedObject> context;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&context)));
  BStr property(u"ContextPropertySet._CONTEXTPATH");
  VariantValue written;
  ASSERT_EQ(S_OK, context->GetAttribute(property.Get(), written.Ptr())) << Why();
  ASSERT_EQ(VT_BSTR, written.Type());
  ASSERT_EQ(S_OK, context->SetAttribute(1, 4, property.Get(), VariantValue(u"\\stale").Get())) << Why();
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal)));
  ASSERT_EQ(S_OK, internal->UpdateContextPath(child)) << Why();
  VariantValue again;
  ASSERT_EQ(S_OK, context->GetAttribute(property.Get(), again.Ptr())) << Why();
  ASSERT_EQ(VT_BSTR, again.Type());
  EXPECT_EQ(std::u16string_view(written.Get().bstrVal), std::u16string_view(again.Get().bstrVal));
  EXPECT_EQ(66u, SysStringLen(again.Get().bstrVal));
}

TEST_F(SectionContexts, ThePathAndAnItemsLastContextAreRead) {
  const GUID work = MakeContext(nullptr, u"Work", kStays);
  ComPtr<IKSSection> inWork;
  ASSERT_EQ(S_OK, OpenInContext(work, inWork)) << Why();
  BStr path;
  ASSERT_EQ(S_OK, inWork->get_ContextPath(&path)) << Why();
  // One backslash and 32 digits per level below the root.
  ASSERT_EQ(33u, path.Length());
  EXPECT_EQ(u'\\', path.View()[0]);
  {
    ComPtr<IKSSection> atRoot;
    ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
    BStr rootPath;
    ASSERT_EQ(S_OK, atRoot->get_ContextPath(&rootPath)) << Why();
    EXPECT_EQ(u"\\", rootPath.View());
  }
  EXPECT_EQ(E_INVALIDARG, inWork->get_ContextPath(nullptr));

  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, inWork->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
  constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, extended->CreateObjectEx(kItemClass, 0x10, &object)) << Why();
  GUID id{};
  ASSERT_EQ(S_OK, object->GetID(&id));
  ComPtr<IKSInternalSection> internal;
  ASSERT_EQ(S_OK, inWork->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal)));
  GUID last{};
  ASSERT_EQ(S_OK, internal->GetLastContextOfItem(id, &last)) << Why();
  EXPECT_EQ(work, last);
  EXPECT_EQ(E_POINTER, internal->GetLastContextOfItem(id, nullptr));

  // The queries of the objects last changed here rest on the section's object queries: they answer as those do.
  ComPtr<IKSObjectQuery> plain;
  const HRESULT queries = inWork->CreateQuery(1, 0, &plain);
  ComPtr<IKSObjectQuery> changed;
  EXPECT_EQ(queries, inWork->QueryLastContextObjects(0, &changed));
  ComPtr<IKSSection5> fifth;
  ASSERT_EQ(S_OK, inWork->QueryInterface(IID_IKSSection5, reinterpret_cast<void**>(&fifth)));
  ComPtr<IKSObjectQuery> package;
  EXPECT_EQ(queries, fifth->get_WorkPackage(&package));
  EXPECT_EQ(E_INVALIDARG, inWork->QueryLastContextObjects(0, nullptr));
  EXPECT_EQ(E_POINTER, fifth->get_WorkPackage(nullptr));
}


// Named values written to the work package: every object last used in the current context gets them, at the
// level and scope their codes give; objects elsewhere get nothing, and neither does anything on a refusal.
TEST_F(SectionContexts, NamedValuesGoToEveryObjectOfTheWorkPackage) {
  constexpr GUID kItemClass = {0x5EC7104E, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
  const GUID work = MakeContext(nullptr, u"Work", kStays);
  GUID inPackage{}, outside{};
  {
    ComPtr<IKSSection> atRoot, inWork;
    ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
    ASSERT_EQ(S_OK, OpenInContext(work, inWork)) << Why();
    for (auto [section, id] : {std::pair{inWork.Get(), &inPackage}, std::pair{atRoot.Get(), &outside}}) {
      ComPtr<IKSExtendedSection> extended;
      ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, extended->CreateObjectEx(kItemClass, section == inWork.Get() ? 0x10 : 0, &object)) << Why();
      ASSERT_EQ(S_OK, object->GetID(id));
      ASSERT_EQ(S_OK, section->Commit());
    }
  }
  ComPtr<IKSSection> inWork, atRoot;
  ASSERT_EQ(S_OK, OpenInContext(work, inWork)) << Why();
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, inWork->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
  BStr colour(u"Colour"), size(u"Size");
  BSTR names[] = {colour.Get(), size.Get()};
  VariantValue red(u"red"), big(u"big");
  VARIANT values[] = {red.Get(), big.Get()};
  LONG badScopes[] = {1, 6};
  EXPECT_EQ(E_INVALIDARG, extended->SavePropertyValuesEx(2, names, badScopes, values));
  EXPECT_EQ(E_INVALIDARG, extended->SavePropertyValuesEx(2, nullptr, badScopes, values));
  LONG scopes[] = {1, 0};  // Colour at the work context only, Size everywhere
  ASSERT_EQ(S_OK, extended->SavePropertyValuesEx(2, names, scopes, values)) << Why();
  ASSERT_EQ(S_OK, inWork->Commit());
  inWork.Reset();
  extended.Reset();
  ASSERT_EQ(S_OK, OpenIn(nullptr, atRoot)) << Why();
  ComPtr<IKSExtendedSection> rootExtended;
  ASSERT_EQ(S_OK, atRoot->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&rootExtended)));
  LONG noScopes[] = {0, 0};
  EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, rootExtended->SavePropertyValuesEx(2, names, noScopes, values));
  // The values as the engine holds them: context-free, and at the work context's path.
  ComPtr<IKSCompoundItemService> items;
  ASSERT_EQ(S_OK, rootExtended->get_CompoundItemService(&items));
  GUID path[2] = {};
  {
    ComPtr<IKSContext> root;
    ASSERT_EQ(S_OK, atRoot->get_Context(&root));
    path[0] = IdOf(root.Get());
    path[1] = work;
  }
  auto valueOf = [&](const GUID& id, const char16_t* name, LONG levels) {
    ComPtr<IKSItem> item;
    EXPECT_EQ(S_OK, items->OpenItem(id, &item)) << Why();
    VariantValue value;
    if (item) {
      EXPECT_EQ(S_OK, item->GetAttribute(BStr(name).Get(), levels, levels ? path : nullptr, value.Ptr())) << Why();
    }
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : std::u16string(u"<none>");
  };
  EXPECT_EQ(u"red", valueOf(inPackage, u"Colour", 2));
  EXPECT_EQ(u"<none>", valueOf(inPackage, u"Colour", 0));
  EXPECT_EQ(u"big", valueOf(inPackage, u"Size", 0));
  EXPECT_EQ(u"<none>", valueOf(outside, u"Size", 2));
}

}  // namespace

namespace {

// Sub-contexts handed out in context mode come as a collection switched into that mode; without it, as a plain
// collection of the same children.
TEST_F(SectionContexts, SubContextsInContextModeComeSwitched) {
  MakeContext(nullptr, u"Work", kStays);
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenIn(nullptr, section)) << Why();
  ComPtr<IKSContext> root;
  ASSERT_EQ(S_OK, section->get_Context(&root)) << Why();
  ComPtr<IKSContext4> context;
  ASSERT_EQ(S_OK, root.As(&context));
  for (const VARIANT_BOOL mode : {VARIANT_TRUE, VARIANT_FALSE}) {
    SCOPED_TRACE(mode);
    ComPtr<IDispatch> children;
    ASSERT_EQ(S_OK, context->GetSubContexts(mode, nullptr, 0, &children)) << Why();
    ComPtr<IKSContextTableViewCollection> switchable;
    ASSERT_EQ(S_OK, children.As(&switchable));
    LONG got = -1;
    ASSERT_EQ(S_OK, switchable->get_ContextMode(&got));
    EXPECT_EQ(mode ? 1 : 0, got);
    ComPtr<IKSTableView> rows;
    ASSERT_EQ(S_OK, children.As(&rows));
    LONG count = 0;
    ASSERT_EQ(S_OK, rows->get_RowCount(&count)) << Why();
    EXPECT_EQ(1, count);
  }
}

}  // namespace
