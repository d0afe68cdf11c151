// The companions a persistent object remembers without holding them, over the real section and engine: the
// property collection of a set (its values read and write the object's attributes; one per set while held,
// a new one once released) and the active object (the same while held, a new one once released).
#include "CKSObject.h"
#include "KsModelIds.h"
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr LONG kText = 1;
constexpr LONG kUpToObjectLevel = 2;

class ObjectCollectionsTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Memo"), &cls)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"MemoData"), &set_)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSPropertySet2> typed;
    ASSERT_EQ(S_OK, set_->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed)));
    ComPtr<DKSPropertyDef2> def;
    ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Subject"), kUpToObjectLevel, kText, &def))
        << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, PersistentOf(cls.Get())->AddRelation(nullptr, PersistentOf(set_.Get()).Get(), kKsClassPropertySetLink, 0))
        << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&wrapper)));
    ASSERT_EQ(S_OK, section_->CreateObject(wrapper.Get(), 0, &object_)) << WideToUtf8(KsTestThreadErrorText());
  }
  void TearDown() override {
    object_.Reset();
    set_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }

  // The section held from outside, as a client holds it (it then keeps what it reads for its unit of work); let
  // go when the hold goes.
  struct OutsideHold {
    ComPtr<IExternalConnection> connection;
    ~OutsideHold() { connection->ReleaseConnection(EXTCONN_STRONG, 0, FALSE); }
  };
  std::unique_ptr<OutsideHold> HoldFromOutside() {
    ComPtr<IExternalConnection> connection;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection)));
    if (!connection) return nullptr;
    connection->AddConnection(EXTCONN_STRONG, 0);
    return std::unique_ptr<OutsideHold>(new OutsideHold{connection});
  }

  static ComPtr<IKSObject> PersistentOf(IUnknown* wrapper) {
    ComPtr<IPersistKSObject> persist;
    ComPtr<IUnknown> object;
    ComPtr<IKSObject> persistent;
    EXPECT_EQ(S_OK, wrapper->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    }
    if (object) {
      EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&persistent)));
    }
    return persistent;
  }

  ComPtr<DKSPropertyCollection> CollectionOf(IKSObject* object) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, object->GetPropertyCollection(set_.Get(), &made)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<DKSPropertyCollection> collection;
    if (made) {
      EXPECT_EQ(S_OK, made->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(&collection)));
    }
    return collection;
  }

  static HRESULT ReadSubject(IKSObject* object, VariantValue& value) {
    ComPtr<IKSExtendedObject> extended;
    HRESULT hr = object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended));
    if (FAILED(hr)) return hr;
    value.Clear();
    return extended->GetAttribute(BStr(u"MemoData.Subject").Get(), value.Ptr());
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSPropertySet> set_;
  ComPtr<IKSObject> object_;
};

TEST_F(ObjectCollectionsTest, TheValuesOfACollectionStartFromTheObjectsAttributes) {
  ComPtr<IKSExtendedObject> extended;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
  ASSERT_EQ(S_OK, extended->SetAttribute(0, kUpToObjectLevel, BStr(u"MemoData.Subject").Get(),
                                         VariantValue(u"Minutes").Get()))
      << WideToUtf8(KsTestThreadErrorText());
  ComPtr<DKSPropertyCollection> collection = CollectionOf(object_.Get());
  ASSERT_TRUE(collection);
  BStr name;
  EXPECT_EQ(S_OK, collection->get_Name(&name));
  EXPECT_EQ(u"MemoData", name.View());
  LONG count = 0;
  EXPECT_EQ(S_OK, collection->get_Count(&count));
  EXPECT_EQ(1, count);
  ComPtr<DKSProperty> subject;
  ASSERT_EQ(S_OK, collection->get_Item(VariantValue(u"Subject").Get(), &subject))
      << WideToUtf8(KsTestThreadErrorText());
  VariantValue read;
  ASSERT_EQ(S_OK, subject->get_Value(read.Ptr())) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(VT_BSTR, read.Get().vt);
  EXPECT_EQ(std::u16string_view(u"Minutes"), std::u16string_view(read.Get().bstrVal));

  // A write changes the value and marks it; the object's attribute is written by whoever listens to the
  // collection's changes, not by the value itself.
  ASSERT_EQ(S_OK, subject->put_Value(VariantValue(u"Quarterly figures").Get())) << WideToUtf8(KsTestThreadErrorText());
  VARIANT_BOOL modified = VARIANT_FALSE;
  EXPECT_EQ(S_OK, subject->get_IsModified(&modified));
  EXPECT_EQ(VARIANT_TRUE, modified);
  read.Clear();
  ASSERT_EQ(S_OK, subject->get_Value(read.Ptr()));
  ASSERT_EQ(VT_BSTR, read.Get().vt);
  EXPECT_EQ(std::u16string_view(u"Quarterly figures"), std::u16string_view(read.Get().bstrVal));
  VariantValue stored;
  ASSERT_EQ(S_OK, ReadSubject(object_.Get(), stored)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_EQ(VT_BSTR, stored.Get().vt);
  EXPECT_EQ(std::u16string_view(u"Minutes"), std::u16string_view(stored.Get().bstrVal));
}

TEST_F(ObjectCollectionsTest, OneCollectionPerSetIsRememberedWhileHeldAndForgottenWhenReleased) {
  ComPtr<IInternalKSObject2> internal;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)));
  ComPtr<IDispatch> found;
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, internal->FindPropertyCollection(BStr(u"MemoData"), &found));

  ComPtr<DKSPropertyCollection> first = CollectionOf(object_.Get());
  ASSERT_TRUE(first);
  ComPtr<DKSPropertyCollection> second = CollectionOf(object_.Get());
  EXPECT_EQ(static_cast<IUnknown*>(first.Get()), static_cast<IUnknown*>(second.Get()));
  // Set names are compared without regard to case.
  ASSERT_EQ(S_OK, internal->FindPropertyCollection(BStr(u"memodata"), &found));
  ComPtr<DKSPropertyCollection> same;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(&same)));
  EXPECT_EQ(static_cast<IUnknown*>(first.Get()), static_cast<IUnknown*>(same.Get()));
  found.Reset();
  same.Reset();
  second.Reset();
  first.Reset();

  // Released by every holder: the object forgets it (and touches it no more) and makes a new one.
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, internal->FindPropertyCollection(BStr(u"MemoData"), &found));
  ComPtr<DKSPropertyCollection> again = CollectionOf(object_.Get());
  EXPECT_TRUE(again);
  ASSERT_EQ(S_OK, internal->FindPropertyCollection(BStr(u"MemoData"), &found));
}

TEST_F(ObjectCollectionsTest, TheActiveObjectIsTheSameWhileHeldAndNewOnceReleased) {
  ComPtr<IDispatch> first;
  ASSERT_EQ(S_OK, object_->GetActiveObject(&first)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_TRUE(first);
  // A class without behaviours: nothing attached.
  ComPtr<DKSActiveObject> active;
  ASSERT_EQ(S_OK, first->QueryInterface(IID_DKSActiveObject, reinterpret_cast<void**>(&active)));
  ComPtr<IUnknown> enumerator;
  ASSERT_EQ(S_OK, active->get_NewEnum(&enumerator));
  ComPtr<IEnumVARIANT> items;
  ASSERT_EQ(S_OK, enumerator->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)));
  VariantValue item;
  ULONG fetched = 0;
  EXPECT_EQ(S_FALSE, items->Next(1, item.Ptr(), &fetched));
  EXPECT_EQ(0u, fetched);
  items.Reset();
  enumerator.Reset();
  active.Reset();

  ComPtr<IDispatch> second;
  ASSERT_EQ(S_OK, object_->GetActiveObject(&second));
  EXPECT_EQ(first.Get(), second.Get());
  second.Reset();
  first.Reset();
  // Released: the object forgot it (touching it no more) and makes a new one that lives on its own.
  ComPtr<IDispatch> again;
  ASSERT_EQ(S_OK, object_->GetActiveObject(&again)) << WideToUtf8(KsTestThreadErrorText());
  ASSERT_TRUE(again);
  ComPtr<IDispatch> same;
  ASSERT_EQ(S_OK, object_->GetActiveObject(&same));
  EXPECT_EQ(again.Get(), same.Get());
}

TEST_F(ObjectCollectionsTest, ABoundObjectNamesItsClassAndCarriesItsOneChildView) {
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  BStr text;
  ASSERT_EQ(S_OK, persist->GetClassID(&text));
  EXPECT_EQ(u"{67CB6C80-B4AD-11D0-A75C-002018345407}", text.View());
  CKSObject* object = KsObjectOf(object_.Get());
  ASSERT_NE(nullptr, object);
  EXPECT_EQ(1, object->ExtensionTableCount());
  // Bound once: a second binding is refused and leaves the view table as it was.
  EXPECT_EQ(E_UNEXPECTED, persist->InitializeObject(section_.Get(), nullptr));
  EXPECT_EQ(1, object->ExtensionTableCount());
}

// The internal names of a collection's values, in its order.
std::vector<std::u16string> NamesOf(DKSPropertyCollection* collection) {
  std::vector<std::u16string> names;
  LONG count = 0;
  EXPECT_EQ(S_OK, collection->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<DKSProperty> value;
    BStr name;
    EXPECT_EQ(S_OK, collection->get_ItemByIndex(i, &value));
    if (value) { EXPECT_EQ(S_OK, value->get_InternalName(&name)); }
    names.emplace_back(name.Get() ? name.Get() : u"");
  }
  return names;
}

TEST_F(ObjectCollectionsTest, EachNewCollectionShowsTheSetsDefinitionsAsTheyAreNow) {
  // The section keeps what a collection was filled from for its unit of work (while a client holds it from
  // outside, as its object cache does); every change of a set's definitions within it is seen by the next
  // collection, of any object, and each set keeps its own.
  const std::unique_ptr<OutsideHold> hold = HoldFromOutside();
  ASSERT_TRUE(hold);
  ComPtr<IKSPropertySet2> typed;
  ASSERT_EQ(S_OK, set_->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed)));
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, object_->GetClass(&cls)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IDispatch> classWrapper;
  ASSERT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&classWrapper)));
  ComPtr<IKSObject> other;
  ASSERT_EQ(S_OK, section_->CreateObject(classWrapper.Get(), 0, &other)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<DKSPropertyDef2> pages;
  ComPtr<IKSPropertySet> otherSet;
  const struct {
    const char* change;
    std::function<void()> make;
    std::vector<std::u16string> names;
  } cases[] = {
      {"none", [] {}, {u"Subject"}},
      {"a definition added",
       [&] {
         ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Pages"), kUpToObjectLevel, kText, &pages))
             << WideToUtf8(KsTestThreadErrorText());
       },
       {u"Subject", u"Pages"}},
      {"a definition renamed",
       [&] { ASSERT_EQ(S_OK, PersistentOf(pages.Get())->PutInternalName(BStr(u"Leaves"))); },
       {u"Subject", u"Leaves"}},
      {"another set made and filled",
       [&] {
         ComPtr<IKSMetaStore> metaStore;
         ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
         ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Other"), &otherSet));
         ComPtr<IKSPropertySet2> otherTyped;
         ASSERT_EQ(S_OK, otherSet->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&otherTyped)));
         ComPtr<DKSPropertyDef2> colour;
         ASSERT_EQ(S_OK, otherTyped->CreatePropertyDefOfType(BStr(u"Colour"), kUpToObjectLevel, kText, &colour));
         ComPtr<IDispatch> made;
         ASSERT_EQ(S_OK, object_->GetPropertyCollection(otherSet.Get(), &made));
         ComPtr<DKSPropertyCollection> collection;
         ASSERT_EQ(S_OK, made->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(&collection)));
         EXPECT_EQ(std::vector<std::u16string>{u"Colour"}, NamesOf(collection.Get()));
       },
       {u"Subject", u"Leaves"}},
      {"a definition's link to its set ended",
       [&] {
         ASSERT_EQ(S_OK, PersistentOf(set_.Get())->RemoveChild(PersistentOf(pages.Get()).Get(),
                                                               kKsPropertySetDefinitionLink))
             << WideToUtf8(KsTestThreadErrorText());
       },
       {u"Subject"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    if (HasFatalFailure()) return;
    // Twice each, on two objects: the second fill is the one made from what the first kept.
    for (IKSObject* object : {object_.Get(), other.Get(), object_.Get()}) {
      ComPtr<DKSPropertyCollection> collection = CollectionOf(object);
      ASSERT_TRUE(collection);
      EXPECT_EQ(c.names, NamesOf(collection.Get()));
    }
  }
}

TEST_F(ObjectCollectionsTest, EachNewCollectionReadsTheDefinitionAsItIsNow) {
  // What a collection reads of a definition for each owner (its type, its effectivity types, the path of its
  // value) is kept for the unit of work like the set's definitions; a write on the definition, through any
  // wrapper, is seen by the next collection of any object.
  const std::unique_ptr<OutsideHold> hold = HoldFromOutside();
  ASSERT_TRUE(hold);
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, object_->GetClass(&cls)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IDispatch> classWrapper;
  ASSERT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&classWrapper)));
  ComPtr<IKSObject> other;
  ASSERT_EQ(S_OK, section_->CreateObject(classWrapper.Get(), 0, &other)) << WideToUtf8(KsTestThreadErrorText());
  for (IKSObject* object : {object_.Get(), other.Get()}) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(u"MemoData.Subject").Get(), VariantValue(u"12").Get()))
        << WideToUtf8(KsTestThreadErrorText());
  }
  // The definition as the value of a collection forwards to it (a wrapper the set does not keep).
  const auto definition = [&]() {
    ComPtr<DKSPropertyCollection> collection = CollectionOf(object_.Get());
    ComPtr<DKSProperty> subject;
    if (collection) {
      EXPECT_EQ(S_OK, collection->get_Item(VariantValue(u"Subject").Get(), &subject));
    }
    ComPtr<DKSPropertyDef2> typed;
    if (subject) {
      EXPECT_EQ(S_OK, subject->QueryInterface(IID_DKSPropertyDef2, reinterpret_cast<void**>(&typed)));
    }
    return typed;
  };
  constexpr LONG kLong = 4;
  constexpr LONG kNoSuchEffectivity = 6;
  const struct {
    const char* change;
    std::function<HRESULT(DKSPropertyDef2*)> make;
    VARTYPE value;       // the value's type as the next collections show it
    HRESULT readOnly;    // what asking whether it is read-only answers
  } cases[] = {
      {"none", [](DKSPropertyDef2*) { return S_OK; }, VT_BSTR, S_OK},
      {"its type", [](DKSPropertyDef2* d) { return d->put_Type(kLong); }, VT_I4, S_OK},
      {"its effectivity types", [](DKSPropertyDef2* d) { return d->put_EffectivityTypes(kNoSuchEffectivity); },
       VT_I4, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    ComPtr<DKSPropertyDef2> subject = definition();
    ASSERT_TRUE(subject);
    ASSERT_EQ(S_OK, c.make(subject.Get())) << WideToUtf8(KsTestThreadErrorText());
    subject.Reset();
    // On two objects, the second and third filled with what the first kept.
    for (IKSObject* object : {object_.Get(), other.Get(), object_.Get()}) {
      ComPtr<DKSPropertyCollection> collection = CollectionOf(object);
      ASSERT_TRUE(collection);
      ComPtr<DKSProperty> value;
      ASSERT_EQ(S_OK, collection->get_Item(VariantValue(u"Subject").Get(), &value));
      VariantValue read;
      ASSERT_EQ(S_OK, value->get_Value(read.Ptr())) << WideToUtf8(KsTestThreadErrorText());
      EXPECT_EQ(c.value, read.Type());
      if (read.Type() == VT_I4) {
        EXPECT_EQ(12, read.Get().lVal);
      }
      VARIANT_BOOL readOnly = VARIANT_FALSE;
      EXPECT_EQ(c.readOnly, value->get_IsReadOnly(&readOnly));
    }
  }
}

TEST_F(ObjectCollectionsTest, EachCollectionNamesItsOwnValuesOverTheLibraryTheSectionKeeps) {
  // Within a unit of work the section keeps the type library the collections' type information is made over;
  // each collection's type information still names its own set's values, and only those.
  const std::unique_ptr<OutsideHold> hold = HoldFromOutside();
  ASSERT_TRUE(hold);
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
  ComPtr<IKSPropertySet> otherSet;
  ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Other"), &otherSet));
  ComPtr<IKSPropertySet2> otherTyped;
  ASSERT_EQ(S_OK, otherSet->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&otherTyped)));
  ComPtr<DKSPropertyDef2> colour;
  ASSERT_EQ(S_OK, otherTyped->CreatePropertyDefOfType(BStr(u"Colour"), kUpToObjectLevel, kText, &colour));
  const struct {
    IKSPropertySet* set;
    const char16_t* own;
    const char16_t* foreign;
  } cases[] = {{set_.Get(), u"Subject", u"Colour"}, {otherSet.Get(), u"Colour", u"Subject"}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(WideToUtf8(c.own));
      // A new object each time: an object hands out the collection it holds again.
      ComPtr<IKSClass> cls;
      ASSERT_EQ(S_OK, object_->GetClass(&cls));
      ComPtr<IDispatch> classWrapper;
      ASSERT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&classWrapper)));
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, section_->CreateObject(classWrapper.Get(), 0, &object));
      ComPtr<IDispatch> collection;
      ASSERT_EQ(S_OK, object->GetPropertyCollection(c.set, &collection)) << WideToUtf8(KsTestThreadErrorText());
      for (const char16_t* name : {u"Count", c.own, c.foreign}) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        const HRESULT hr = collection->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        EXPECT_EQ(name != c.foreign, SUCCEEDED(hr)) << WideToUtf8(name);
      }
    }
  }
}

TEST_F(ObjectCollectionsTest, GetPropertyCollectionRefusesMissingArguments) {
  ComPtr<IDispatch> collection;
  EXPECT_EQ(E_POINTER, object_->GetPropertyCollection(set_.Get(), nullptr));
  EXPECT_EQ(E_INVALIDARG, object_->GetPropertyCollection(nullptr, &collection));
  EXPECT_FALSE(collection);
  ComPtr<IInternalKSObject2> internal;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)));
  EXPECT_EQ(E_INVALIDARG, internal->FindPropertyCollection(nullptr, &collection));
  EXPECT_EQ(E_INVALIDARG, object_->GetActiveObject(nullptr));
}

}  // namespace
