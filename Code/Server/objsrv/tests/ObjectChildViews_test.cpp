// The child views of a persistent object through a real section: the children under a role as a table view
// keyed by internal name, ordered by the chain under a second role; the schema's views that rely on it.
#include "KsModelIds.h"
#include "KsPropertyArrays.h"
#include "KsRegistration.h"
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>
#include <TestSupport/ComOut.h>

#include <initializer_list>
#include <string>

namespace {

constexpr GUID kRole = {0x5A1E0001, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kChain = {0x5A1E0002, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

class ObjectChildViews : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    // The views call their sinks through the library's registered dispatch.
    ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_));
    ComPtr<IKSMetaStore2> store2;
    ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore2, Out(store2)));
    ASSERT_EQ(S_OK, store2->put_UseRoleBasedSecurity(VARIANT_FALSE));
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"Folder"), &class_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, class_->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}").Get()));
  }
  void TearDown() override {
    class_.Reset();
    metaStore_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }
  static ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
    ComPtr<IPersistKSObject> persist;
    ComPtr<IUnknown> object;
    ComPtr<IKSObject> persistent;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, Out(persist)));
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    }
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject, Out(persistent)));
    }
    return persistent;
  }
  ComPtr<IKSObject> NewObject(const char16_t* name) {
    ComPtr<IDispatch> wrapper;
    EXPECT_EQ(S_OK, class_->QueryInterface(IID_IDispatch, Out(wrapper)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->CreateObject(wrapper.Get(), 0, &object)) << WideToUtf8(KsTestThreadErrorText());
    if (object) {
      EXPECT_EQ(S_OK, object->PutInternalName(BStr(name).Get()));
    }
    return object;
  }
  static ComPtr<IInternalKSObject2> Internal(IKSObject* object) {
    ComPtr<IInternalKSObject2> internal;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal)));
    return internal;
  }
  // The keys of the view's rows in order, read through their objects' internal names.
  static std::u16string Names(IUnknown* view) {
    ComPtr<IKSTableViewCollection> rows;
    EXPECT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollection, Out(rows)));
    LONG count = 0;
    rows->get_Count(&count);
    std::u16string all;
    for (LONG i = 0; i < count; ++i) {
      VariantValue item;
      EXPECT_EQ(S_OK, rows->Item(VariantValue(i).Get(), item.Ptr())) << WideToUtf8(KsTestThreadErrorText());
      if (item.Type() != VT_DISPATCH) return u"<no object>";
      BStr name;
      PersistentOf(item.Get().pdispVal)->GetInternalName(&name);
      all += (all.empty() ? u"" : u" ") + std::u16string(name.View());
    }
    return all;
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSClass> class_;
};

TEST_F(ObjectChildViews, ChildrenInChainOrderThenTheRestKeyedByName) {
  ComPtr<IKSObject> parent = NewObject(u"parent");
  ComPtr<IKSObject> a = NewObject(u"a"), b = NewObject(u"b"), c = NewObject(u"c");
  for (IKSObject* child : {a.Get(), b.Get(), c.Get()}) {
    ASSERT_EQ(S_OK, parent->AddRelation(nullptr, child, kRole, 0)) << WideToUtf8(KsTestThreadErrorText());
  }
  ASSERT_EQ(S_OK, parent->AddRelation(nullptr, c.Get(), kChain, 0));
  ASSERT_EQ(S_OK, c->AddRelation(nullptr, a.Get(), kChain, 0));
  ComPtr<IInternalKSObject2> internal;
  ASSERT_EQ(S_OK, parent->QueryInterface(IID_IInternalKSObject2, Out(internal)));

  ComPtr<IUnknown> plain;
  ASSERT_EQ(S_OK, internal->GetChildrenTable(kRole, GUID_NULL, IID_IUnknown, 1, nullptr, -1, &plain))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"a b c", Names(plain.Get()));
  ComPtr<IUnknown> ordered;
  ASSERT_EQ(S_OK, internal->GetChildrenTable(kRole, kChain, IID_IUnknown, 1, nullptr, -1, &ordered));
  EXPECT_EQ(u"c a b", Names(ordered.Get()));

  ComPtr<IKSTableViewCollection> rows;
  ASSERT_EQ(S_OK, ordered->QueryInterface(IID_IKSTableViewCollection, Out(rows)));
  LONG position = -1;
  EXPECT_EQ(S_OK, rows->IndexOf(VariantValue(u"B").Get(), &position));
  EXPECT_EQ(2, position);
  EXPECT_EQ(KSOM_E_KEYNOTFOUND, rows->IndexOf(VariantValue(u"parent").Get(), &position));

  // Sorting a view along the chain from the parent gives the same order; without a chain it cannot sort.
  ComPtr<IKSTableViewCollectionWrite> writable;
  ASSERT_EQ(S_OK, plain->QueryInterface(IID_IKSTableViewCollectionWrite, Out(writable)));
  EXPECT_EQ(S_OK, writable->Sort(parent.Get(), kChain)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"c a b", Names(plain.Get()));
  EXPECT_EQ(KSOM_E_CANNOTSORT, writable->Sort(parent.Get(), kRole));

  ComPtr<IUnknown> none;
  ASSERT_EQ(S_OK, internal->GetChildrenTable(kChain, GUID_NULL, IID_IUnknown, 1, nullptr, -1, &none));
  EXPECT_EQ(u"c", Names(none.Get()));
  EXPECT_EQ(E_INVALIDARG, internal->GetChildrenTable(kRole, GUID_NULL, IID_IUnknown, 1, nullptr, -1, nullptr));
}

// The child view is the object's hosted collection of those children: asked again it is the same, and what a
// client adds through it is linked under the role and at its place in the chain.
TEST_F(ObjectChildViews, TheViewIsHostedAndAnAddedChildIsLinkedInTheChain) {
  ComPtr<IKSObject> parent = NewObject(u"parent");
  ComPtr<IKSObject> a = NewObject(u"a"), b = NewObject(u"b");
  ASSERT_EQ(S_OK, parent->AddRelation(nullptr, a.Get(), kRole, 0));
  ASSERT_EQ(S_OK, parent->AddRelation(nullptr, a.Get(), kChain, 0));
  ComPtr<IInternalKSObject2> internal;
  ASSERT_EQ(S_OK, parent->QueryInterface(IID_IInternalKSObject2, Out(internal)));
  ComPtr<IUnknown> view;
  ASSERT_EQ(S_OK, internal->GetChildrenTable(kRole, kChain, IID_IKSObject, 1, nullptr, -1, &view))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IUnknown> again;
  ASSERT_EQ(S_OK, internal->GetChildrenTable(kRole, kChain, IID_IKSObject, 1, nullptr, -1, &again));
  EXPECT_EQ(view.Get(), again.Get());
  ComPtr<IUnknown> found;
  EXPECT_EQ(S_OK, internal->FindHostedCollection(1, 0, kRole, kChain, nullptr, &found));

  ComPtr<IKSTableViewCollection> rows;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollection, Out(rows)));
  ComPtr<IDispatch> wrapper;
  ASSERT_EQ(S_OK, Internal(b.Get())->GetTypedObject(&wrapper));
  VARIANT none;
  none.vt = VT_ERROR;
  none.scode = DISP_E_PARAMNOTFOUND;
  VARIANT item;  // borrowed from wrapper
  item.vt = VT_DISPATCH;
  item.pdispVal = wrapper.Get();
  ASSERT_EQ(S_OK, rows->Add(item, none, VariantValue(LONG(0)).Get(), none))
      << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ(u"b a", Names(view.Get()));
  LONG count = 0;
  ASSERT_EQ(S_OK, parent->GetChildCount(kRole, &count));
  EXPECT_EQ(2, count);
  ComPtr<IKSObject> first;
  ASSERT_EQ(S_OK, internal->GetUniqueChild(kChain, &first));
  BStr name;
  ASSERT_EQ(S_OK, first->GetInternalName(&name));
  EXPECT_EQ(u"b", name.View());
}

// The relations table is an empty watched view for a caller that fills it itself (the privileges view fills it
// from a query): it must not stand in for the self-filling children view of the same role, nor the other way.
TEST_F(ObjectChildViews, TheRelationsTableStartsEmptyAndLeavesTheChildrenViewAlone) {
  ComPtr<IKSObject> parent = NewObject(u"parent");
  ComPtr<IKSObject> a = NewObject(u"a");
  ASSERT_EQ(S_OK, parent->AddRelation(nullptr, a.Get(), kRole, 0));
  ComPtr<IInternalKSObject2> internal = Internal(parent.Get());
  ComPtr<IUnknown> children;
  ASSERT_EQ(S_OK, internal->GetChildrenTable(kRole, GUID_NULL, IID_IKSObject, 1, nullptr, -1, &children));
  ComPtr<IUnknown> table;
  ASSERT_EQ(S_OK, internal->GetRelationsTable(kRole, GUID_NULL, IID_IKSObject, 24, &table))
      << WideToUtf8(KsTestThreadErrorText());
  ASSERT_TRUE(table);
  EXPECT_NE(children.Get(), table.Get());
  EXPECT_EQ(u"", Names(table.Get()));
  ComPtr<IUnknown> again;
  ASSERT_EQ(S_OK, internal->GetChildrenTable(kRole, GUID_NULL, IID_IKSObject, 1, nullptr, -1, &again));
  EXPECT_EQ(children.Get(), again.Get());
  EXPECT_EQ(u"a", Names(again.Get()));
  EXPECT_EQ(E_POINTER, internal->GetRelationsTable(kRole, GUID_NULL, IID_IKSObject, 24, nullptr));
}

// A property set's definitions view shows each definition's values: the vault's common columns (internal
// name first), then the definitions' own (type third, effectivity fifth), the set's name last. A query takes
// the set as its columns through that view.
TEST_F(ObjectChildViews, APropertySetsDefinitionsViewCarriesTheDefinitionsColumns) {
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Sheet"), &set)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSPropertySet2> typed;
  ASSERT_EQ(S_OK, set->QueryInterface(IID_IKSPropertySet2, Out(typed)));
  struct Definition {
    const char16_t* name;
    LONG type;
  };
  const Definition definitions[] = {{u"Title", 1}, {u"Size", 4}, {u"Taken", 8}};
  for (const Definition& d : definitions) {
    ComPtr<DKSPropertyDef2> made;
    ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(d.name), 2, d.type, &made))
        << WideToUtf8(KsTestThreadErrorText());
  }
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, set->get_PropertyDefs(&view)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSTableView> cells;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableView, Out(cells)));
  LONG rows = 0, columns = 0;
  EXPECT_EQ(S_OK, cells->get_RowCount(&rows));
  EXPECT_EQ(S_OK, cells->get_ColumnCount(&columns));
  ASSERT_EQ(3, rows);
  ASSERT_GE(columns, 5);
  for (LONG row = 0; row < rows; ++row) {
    const Definition& d = definitions[row];
    SCOPED_TRACE(WideToUtf8(d.name));
    VariantValue name, type, effectivity, setName;
    ASSERT_EQ(S_OK, cells->GetValue(row, 0, name.Ptr())) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, cells->GetValue(row, 2, type.Ptr()));
    ASSERT_EQ(S_OK, cells->GetValue(row, 4, effectivity.Ptr()));
    ASSERT_EQ(S_OK, cells->GetValue(row, columns - 1, setName.Ptr()));
    ASSERT_EQ(VT_BSTR, name.Type());
    EXPECT_EQ(std::u16string(d.name), name.Get().bstrVal);
    ASSERT_EQ(VT_I4, type.Type());
    EXPECT_EQ(d.type, type.Get().lVal);
    ASSERT_EQ(VT_I4, effectivity.Type());
    EXPECT_EQ(2, effectivity.Get().lVal);
    ASSERT_EQ(VT_BSTR, setName.Type());
    EXPECT_EQ(u"Sheet", std::u16string(setName.Get().bstrVal));
  }
  // The rows are still the set's definitions: a key finds its row.
  ComPtr<IKSTableViewCollection> keyed;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollection, Out(keyed)));
  LONG position = -1;
  EXPECT_EQ(S_OK, keyed->IndexOf(VariantValue(u"size").Get(), &position));
  EXPECT_EQ(1, position);

  KsPropertyArrays arrays;
  ASSERT_EQ(S_OK, KsCollectionToObjectArrays(nullptr, section_.Get(), set.Get(), KsPropertyArrays::kTypes, -1, arrays))
      << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(3u, arrays.paths.size());
  EXPECT_EQ(u"Sheet.Title", std::u16string(arrays.paths[0].View()));
  EXPECT_EQ(u"Sheet.Taken", std::u16string(arrays.paths[2].View()));
  EXPECT_EQ((std::vector<LONG>{1, 4, 8}), arrays.types);
}

TEST_F(ObjectChildViews, AClassListsItsPropertySets) {
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"FolderData"), &set));
  ASSERT_EQ(S_OK, PersistentOf(class_.Get())->AddRelation(nullptr, PersistentOf(set.Get()).Get(), kKsClassPropertySetLink, 0));
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, class_->get_PropertySets(&view)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSTableViewCollection> rows;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollection, Out(rows)));
  LONG count = 0;
  EXPECT_EQ(S_OK, rows->get_Count(&count));
  EXPECT_EQ(1, count);
  VariantValue item;
  ASSERT_EQ(S_OK, rows->Item(VariantValue(u"folderdata").Get(), item.Ptr()));
  ASSERT_EQ(VT_DISPATCH, item.Type());
  ComPtr<IKSPropertySet> found;
  ASSERT_EQ(S_OK, item.Get().pdispVal->QueryInterface(IID_IKSPropertySet, Out(found)));
  BStr name;
  EXPECT_EQ(S_OK, found->get_InternalName(&name));
  EXPECT_EQ(u"FolderData", name.View());
}

// The meta store's lookup lists are children linked without chain links (a chain is only made for what a client
// adds through an ordered view): a new section's lookup-list view lists every one of them, and a list removed
// through that view goes in the store with both of its privileges.
class SchemaChildViews : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, KsRegisterTypeLibrary());
  }
  struct Opened {
    ComPtr<IKSSection> section;
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSMetaStore2> store;
    ComPtr<IKSRoleBasedSecurityDefinition> security;
  };
  void Open(Opened& opened) {
    ASSERT_EQ(S_OK, OpenSection(opened.section)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, opened.section->get_MetaStore(&opened.metaStore)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, opened.metaStore->QueryInterface(IID_IKSMetaStore2, Out(opened.store)));
    ASSERT_EQ(S_OK, opened.metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition, Out(opened.security)));
  }
  static ComPtr<IKSTableViewCollection> Rows(IDispatch* view) {
    ComPtr<IKSTableViewCollection> rows;
    EXPECT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollection, Out(rows)));
    return rows;
  }
  // Whether each key is a row of the view (as "1" or "0", one per key).
  static std::string Present(IKSTableViewCollection* rows, std::initializer_list<const char16_t*> keys) {
    std::string found;
    for (const char16_t* key : keys) {
      LONG position = -1;
      found += rows->IndexOf(VariantValue(key).Get(), &position) == S_OK ? '1' : '0';
    }
    return found;
  }
  // Whether each privilege exists in the opened section's security definition (as "1" or "0").
  static std::string Privileges(Opened& opened, std::initializer_list<const char16_t*> names) {
    std::string found;
    for (const char16_t* name : names) {
      ComPtr<IKSPrivilege> privilege;
      found += SUCCEEDED(opened.security->GetPrivilege(BStr(name), &privilege)) ? '1' : '0';
    }
    return found;
  }
  static ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
    ComPtr<IPersistKSObject> persist;
    ComPtr<IUnknown> object;
    ComPtr<IKSObject> persistent;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, Out(persist)));
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    }
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject, Out(persistent)));
    }
    return persistent;
  }
  static VariantValue DispatchItem(IUnknown* wrapper) {
    VariantValue item;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item.Ptr()->pdispVal)));
    item.Ptr()->vt = VT_DISPATCH;
    return item;
  }
};

TEST_F(SchemaChildViews, ANewSectionListsLookupListsAndPrivilegesAndARemovedListTakesItsPrivileges) {
  const auto keys = {u"Sizes", u"Colors"};
  const auto privileges = {u"PRIVILEGE_LOOKUPEDIT_Sizes", u"PRIVILEGE_LOOKUPCANENTERUNLISTED_Sizes",
                           u"PRIVILEGE_LOOKUPEDIT_Colors", u"PRIVILEGE_LOOKUPCANENTERUNLISTED_Colors"};
  {
    Opened made;
    Open(made);
    if (HasFatalFailure()) return;
    for (const char16_t* name : keys) {
      ComPtr<IDispatch> list;
      ASSERT_EQ(S_OK, made.store->AddLookupList(BStr(name), &list)) << WideToUtf8(KsTestThreadErrorText());
    }
    ASSERT_EQ(S_OK, made.section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
  {
    Opened later;
    Open(later);
    if (HasFatalFailure()) return;
    ComPtr<IDispatch> lists;
    ASSERT_EQ(S_OK, later.store->get_LookupLists(&lists)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSTableViewCollection> listRows = Rows(lists.Get());
    LONG count = 0;
    EXPECT_EQ(S_OK, listRows->get_Count(&count));
    EXPECT_EQ(2, count);
    EXPECT_EQ("11", Present(listRows.Get(), keys));
    EXPECT_EQ("1111", Privileges(later, privileges));

    ASSERT_EQ(S_OK, listRows->Remove(VariantValue(u"Sizes").Get())) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, later.section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
  Opened after;
  Open(after);
  if (HasFatalFailure()) return;
  ComPtr<IDispatch> lists;
  ASSERT_EQ(S_OK, after.store->get_LookupLists(&lists)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ("01", Present(Rows(lists.Get()).Get(), keys));
  ComPtr<IDispatch> gone;
  EXPECT_NE(S_OK, after.store->GetLookupList(BStr(u"Sizes"), &gone));
  EXPECT_EQ("0011", Privileges(after, privileges));
}

// The meta store's privileges view and a role's view of the privileges it grants, each in a section of its own:
// what one section grants and revokes through the role's view is what the next one sees.
TEST_F(SchemaChildViews, PrivilegesOfARoleAreGrantedAndRevokedThroughItsViewInNewSections) {
  const auto names = {u"DOC_READ", u"DOC_WRITE", u"DOC_DELETE"};
  {
    Opened made;
    Open(made);
    if (HasFatalFailure()) return;
    for (const char16_t* name : names) {
      ComPtr<IKSPrivilege> privilege;
      ASSERT_EQ(S_OK, made.security->CreatePrivilege(BStr(name), BStr(name), &privilege))
          << WideToUtf8(KsTestThreadErrorText());
    }
    ComPtr<IKSUserRole> role;
    ASSERT_EQ(S_OK, made.security->CreateUserRole(BStr(u"Editor"), BStr(u"Editor"), &role))
        << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSPrivilege> read;
    ASSERT_EQ(S_OK, made.security->GetPrivilege(BStr(u"DOC_READ"), &read));
    ASSERT_EQ(S_OK, PersistentOf(role.Get())->AddRelation(nullptr, PersistentOf(read.Get()).Get(), kKsRoleGrantLink, 0))
        << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, made.section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
  {
    Opened later;
    Open(later);
    if (HasFatalFailure()) return;
    ComPtr<IDispatch> all;
    ASSERT_EQ(S_OK, later.security->get_Privileges(&all)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ("111", Present(Rows(all.Get()).Get(), names));

    ComPtr<IKSUserRole> role;
    ASSERT_EQ(S_OK, later.security->GetUserRole(BStr(u"Editor"), &role));
    ComPtr<IDispatch> granted;
    ASSERT_EQ(S_OK, role->get_Privileges(&granted)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSTableViewCollection> rows = Rows(granted.Get());
    LONG count = 0;
    EXPECT_EQ(S_OK, rows->get_Count(&count));
    EXPECT_EQ(1, count);
    EXPECT_EQ("100", Present(rows.Get(), names));

    ComPtr<IKSPrivilege> write;
    ASSERT_EQ(S_OK, later.security->GetPrivilege(BStr(u"DOC_WRITE"), &write));
    VariantValue none;
    ASSERT_EQ(S_OK, rows->Add(DispatchItem(write.Get()).Get(), none.Get(), none.Get(), none.Get()))
        << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, rows->Remove(VariantValue(u"DOC_READ").Get())) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ("010", Present(rows.Get(), names));
    ASSERT_EQ(S_OK, later.section->Commit()) << WideToUtf8(KsTestThreadErrorText());
  }
  Opened after;
  Open(after);
  if (HasFatalFailure()) return;
  ComPtr<IKSUserRole> role;
  ASSERT_EQ(S_OK, after.security->GetUserRole(BStr(u"Editor"), &role));
  ComPtr<IDispatch> granted;
  ASSERT_EQ(S_OK, role->get_Privileges(&granted)) << WideToUtf8(KsTestThreadErrorText());
  EXPECT_EQ("010", Present(Rows(granted.Get()).Get(), names));
  // Both forms of the store's privileges view: the one filtered by the document-type security setting, and
  // the plain child view (internal flag 2), whose rows show the privileges' own columns as well.
  ComPtr<IKSInternalInfo> flags;
  ASSERT_EQ(S_OK, after.security->QueryInterface(IID_IKSInternalInfo, Out(flags)));
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "filtered");
    if (plain) {
      ASSERT_EQ(S_OK, flags->SetInternalFlags(2));
    }
    ComPtr<IDispatch> all;
    ASSERT_EQ(S_OK, after.security->get_Privileges(&all)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ("111", Present(Rows(all.Get()).Get(), names));
    ComPtr<IKSTableView> cells;
    ASSERT_EQ(S_OK, all->QueryInterface(IID_IKSTableView, Out(cells)));
    LONG columns = 0;
    EXPECT_EQ(S_OK, cells->get_ColumnCount(&columns));
    EXPECT_EQ(2 + 7, columns);  // the common columns, then the seven privilege properties
  }
  ASSERT_EQ(S_OK, flags->ClearInternalFlags(2));
}

}  // namespace
