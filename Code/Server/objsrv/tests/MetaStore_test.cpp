// The meta store wrapper over stand-ins of the section and the persistent objects: binding, the bootstrap class
// IDs by kind, the vault-wide settings (the host ProgID guarded by the configuration-change privilege), finding
// an existing meta store, and what a failed creation leaves behind.
#include "CKSMetaStore.h"
#include "ObjectsFakes.h"
#include "ObjsrvTestSupport.h"
#include "SchemaFakes.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

namespace {

std::u16string Text(REFGUID id) {
  OLECHAR text[40];
  StringFromGUID2(id, text, 40);
  return text;
}

// The section as the meta store uses it: new IDs and objects, its root, the roll-back mark, whether the caller
// administers the vault.
class Section final : public IKSInternalSectionNotImpl {
 public:
  LONG refs = 1;
  int aborts = 0;
  int newIds = 0;
  VARIANT_BOOL administers = VARIANT_TRUE;
  HRESULT GetVaultRights(LONG* rights) override {
    *rights = administers ? kKsVaultAdministrator : 0;
    return S_OK;
  }
  IKSObject* root = nullptr;  // not counted
  std::vector<FakeObject*> created;
  ~Section() {
    for (FakeObject* object : created) object->Release();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSInternalSection && iid != IID_IKSExtendedSection &&
        iid != IID_IKSSection && iid != IID_IKSCooperatingSection) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IKSInternalSection*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT NewObjectId(GUID* id) override {
    *id = FakeId(200, static_cast<unsigned char>(++newIds));
    return S_OK;
  }
  HRESULT Abort() override {
    ++aborts;
    return S_OK;
  }
  HRESULT get_RootObject(IKSObject** out) override { return FakeHand(root, out); }
  std::map<GUID, IKSObject*> objects;  // opened by ID; not counted
  HRESULT OpenObject(REFGUID id, IKSObject** out) override {
    auto it = objects.find(id);
    return FakeHand(it == objects.end() ? nullptr : it->second, out, KSOM_E_CANNOTGETOBJECT);
  }
  HRESULT CreateObjectWithId(REFGUID id, REFGUID, LONG, IKSObject** out) override {
    auto* object = new FakeObject(id);
    object->section = static_cast<IKSInternalSection*>(this);
    created.push_back(object);
    return FakeHand(object->AsObject(), out);
  }
  HRESULT CreateObjectEx(REFGUID classId, LONG flags, IKSObject** out) override {
    GUID id{};
    NewObjectId(&id);
    return CreateObjectWithId(id, classId, flags, out);
  }
};

class MetaStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    object_ = new FakeObject(FakeId(43));
    object_->section = static_cast<IKSInternalSection*>(&section_);
    store_ = new CKSMetaStore(nullptr);
  }
  void TearDown() override {
    store_->Release();
    object_->Release();
  }
  IUnknown* Section() { return static_cast<IKSInternalSection*>(&section_); }
  IUnknown* Object() { return static_cast<IInternalKSObject2*>(object_); }
  void Bind() { ASSERT_EQ(S_OK, store_->InitializeObject(Section(), Object())); }
  // The stored value of an attribute of the meta store object (VT_EMPTY when never written).
  VariantValue Stored(const std::u16string& name) {
    VariantValue value;
    auto it = object_->attributes.find(name);
    if (it != object_->attributes.end()) VariantCopy(value.Ptr(), &it->second.v);
    return value;
  }
  const FakeObject::Write* LastWriteOf(const std::u16string& name) {
    for (auto it = object_->writes.rbegin(); it != object_->writes.rend(); ++it) {
      if (it->path == name) return &*it;
    }
    return nullptr;
  }

  CvTempStateRoot root_;
  class Section section_;  // the class, not the fixture's member function of that name
  FakeObject* object_ = nullptr;
  CKSMetaStore* store_ = nullptr;
};

TEST_F(MetaStoreTest, BindsOnceAndAnswersItsInterfaces) {
  BStr classId;
  EXPECT_EQ(E_FAIL, store_->GetClassID(&classId));
  Bind();
  EXPECT_EQ(E_UNEXPECTED, store_->InitializeObject(Section(), Object()));
  ASSERT_EQ(S_OK, store_->GetClassID(&classId));
  EXPECT_EQ(u"{67CB6C95-B4AD-11D0-A75C-002018345407}", classId.View());
  for (const IID* iid : {&IID_IKSMetaStore, &IID_IKSMetaStore2, &IID_IKSMetaStore3, &IID_IKSMetaStore4,
                         &IID_IKSMetaStore5, &IID_IKSExtendedMetaStore, &IID_IKSEventSinkHost,
                         &IID_IPersistKSObject, &IID_IDispatch}) {
    ComPtr<IUnknown> part;
    EXPECT_EQ(S_OK, store_->QueryInterface(*iid, reinterpret_cast<void**>(&part)));
  }
}

TEST_F(MetaStoreTest, BootstrapClassIdsByKind) {
  GUID id{};
  EXPECT_EQ(E_UNEXPECTED, store_->GetBootstrapClassID(2, &id));
  Bind();
  const GUID stored = FakeId(77, 1);
  object_->attributes[u"_CLASS_CLASS"] = FakeValue::Text(Text(stored).c_str());
  object_->attributes[u"_CLASS_CONTEXT"] = FakeValue::Null();
  object_->attributes[u"_CLASS_KSLOOKUPVALUE"] = FakeValue::Long(5);
  struct Case {
    const char* name;
    LONG kind;
    HRESULT expected;
    GUID id;
  } cases[] = {
      {"stored text", 2, S_OK, stored},
      {"never written: made and kept", 7, S_OK, FakeId(200, 1)},
      {"asked again: the same", 7, S_OK, FakeId(200, 1)},
      {"a value of another type", 12, E_UNEXPECTED, GUID{}},
      {"below the kinds", -1, E_INVALIDARG, GUID{}},
      {"above the kinds", 16, E_INVALIDARG, GUID{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    id = FakeId(9);
    EXPECT_EQ(c.expected, store_->GetBootstrapClassID(c.kind, &id));
    EXPECT_EQ(c.id, id);
  }
  EXPECT_EQ(1, section_.newIds);
  EXPECT_EQ(u"{000001C8-0000-0000-0000-000000000000}", std::u16string(Stored(u"_CLASS_CONTEXT").Get().bstrVal));
  const FakeObject::Write* write = LastWriteOf(u"_CLASS_CONTEXT");
  ASSERT_NE(nullptr, write);
  EXPECT_EQ(1, write->local);        // own
  EXPECT_EQ(2, write->elementType);  // effectivity
  EXPECT_EQ(E_INVALIDARG, store_->StoreBootstrapClassID(16, stored));
  EXPECT_EQ(E_INVALIDARG, store_->GetBootstrapClassID(0, nullptr));
}

TEST_F(MetaStoreTest, SettingsAreAttributesOfTheMetaStore) {
  Bind();
  VARIANT_BOOL flag = VARIANT_TRUE;
  object_->attributes[u"_USEROLEBASEDSECURITY"] = FakeValue::Long(1);  // not a truth value: reads false
  object_->attributes[u"_USEVISIBILITYFILTER"] = FakeValue::Null();
  object_->attributes[u"_HOSTPROGID"] = FakeValue::Null();
  EXPECT_EQ(S_OK, store_->get_UseRoleBasedSecurity(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  BStr progId;
  ASSERT_EQ(S_OK, store_->get_HostProgID(&progId));
  EXPECT_EQ(u"", progId.View());
  EXPECT_EQ(KSOM_E_CLASSNOTREGISTERED, store_->get_Host(reinterpret_cast<IDispatch**>(&progId)));

  struct Case {
    const char16_t* name;
    HRESULT (CKSMetaStore::*put)(VARIANT_BOOL);
    HRESULT (CKSMetaStore::*get)(VARIANT_BOOL*);
    LONG effectivity;
  } cases[] = {
      {u"_USEROLEBASEDSECURITY", &CKSMetaStore::put_UseRoleBasedSecurity, &CKSMetaStore::get_UseRoleBasedSecurity,
       2},
      {u"_USEVISIBILITYFILTER", &CKSMetaStore::put_UseVisibilityFilter, &CKSMetaStore::get_UseVisibilityFilter, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    ASSERT_EQ(S_OK, (store_->*c.put)(VARIANT_TRUE));
    EXPECT_EQ(VT_BOOL, Stored(c.name).Type());
    const FakeObject::Write* write = LastWriteOf(c.name);
    ASSERT_NE(nullptr, write);
    EXPECT_EQ(1, write->local);
    EXPECT_EQ(c.effectivity, write->elementType);
    flag = VARIANT_FALSE;
    EXPECT_EQ(S_OK, (store_->*c.get)(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    EXPECT_EQ(E_INVALIDARG, (store_->*c.get)(nullptr));
    // Only the vault's administrators turn a switch; a refused turn writes nothing.
    section_.administers = VARIANT_FALSE;
    EXPECT_EQ(E_ACCESSDENIED, (store_->*c.put)(VARIANT_FALSE));
    EXPECT_EQ(VARIANT_TRUE, Stored(c.name).Get().boolVal);
    section_.administers = VARIANT_TRUE;
  }
}

// The host ProgID names code the server runs with its own identity: only the vault's administrators write it, the
// configuration-change privilege (in the vault's root context) is not enough.
TEST_F(MetaStoreTest, HostProgIdIsTheAdministratorsAlone) {
  Bind();
  FakeObject* vaultRoot = new FakeObject(FakeId(1));
  FakeObject* rootContext = new FakeObject(FakeId(2));
  vaultRoot->uniqueChild = rootContext->AsObject();
  section_.root = vaultRoot->AsObject();
  BStr progId(u"Vendor.Host");

  rootContext->privilegeGranted = VARIANT_TRUE;
  section_.administers = VARIANT_FALSE;
  EXPECT_EQ(E_ACCESSDENIED, store_->put_HostProgID(progId));
  EXPECT_EQ(nullptr, LastWriteOf(u"_HOSTPROGID"));

  section_.administers = VARIANT_TRUE;
  EXPECT_EQ(S_OK, store_->put_HostProgID(progId));
  BStr read;
  ASSERT_EQ(S_OK, store_->get_HostProgID(&read));
  EXPECT_EQ(u"Vendor.Host", read.View());
  const FakeObject::Write* write = LastWriteOf(u"_HOSTPROGID");
  ASSERT_NE(nullptr, write);
  EXPECT_EQ(1, write->local);
  EXPECT_EQ(2, write->elementType);
  rootContext->Release();
  vaultRoot->Release();
}

TEST_F(MetaStoreTest, OpenOrCreateBindsToTheExistingMetaStore) {
  FakeObject* vaultRoot = new FakeObject(FakeId(1));
  vaultRoot->uniqueChild = Object();
  ASSERT_EQ(S_OK, store_->OpenOrCreate(vaultRoot->AsObject(), Section()));
  ComPtr<IUnknown> bound;
  ASSERT_EQ(S_OK, store_->GetPersistentObject(&bound));
  EXPECT_TRUE(FakeSameObject(bound.Get(), Object()));
  EXPECT_EQ(0, section_.newIds);
  EXPECT_TRUE(section_.created.empty());
  vaultRoot->Release();
}

TEST_F(MetaStoreTest, AFailedLookupOfTheMetaStoreCreatesNothing) {
  FakeObject* vaultRoot = new FakeObject(FakeId(1));  // its unique-child lookup fails with another error
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, store_->OpenOrCreate(vaultRoot->AsObject(), Section()));
  EXPECT_TRUE(section_.created.empty());
  EXPECT_EQ(E_INVALIDARG, store_->OpenOrCreate(nullptr, Section()));
  vaultRoot->Release();
}

// Names are checked before anything is made; a creation that fails after it made its object marks the
// transaction for roll-back and links nothing below the meta store.
TEST_F(MetaStoreTest, CreationChecksNamesAndRollsBackAfterAFailure) {
  Bind();
  object_->attributes[u"_CLASS_CLASS"] = FakeValue::Null();
  object_->attributes[u"_CLASS_PROPERTYSET"] = FakeValue::Null();
  FakeObject* existing = new FakeObject(FakeId(50));
  FakeClass existingClass;
  existing->typedObject = static_cast<IKSClass*>(&existingClass);
  object_->children[u"Drawing"] = existing->AsObject();

  ComPtr<IKSClass> cls;
  EXPECT_EQ(KSOM_E_KSCLASSEXISTS, store_->AddClass(BStr(u"Drawing"), &cls));
  EXPECT_EQ(u"KSClass 'Drawing' already exists.", KsTestThreadErrorText());
  ComPtr<IKSPropertySet> set;
  EXPECT_EQ(KSOM_E_INVALIDNAME, store_->AddPropertySet(BStr(u"Bad Name"), &set));
  EXPECT_EQ(u"'Bad Name' is not a valid name.", KsTestThreadErrorText());
  EXPECT_TRUE(section_.created.empty());
  EXPECT_EQ(0, section_.aborts);

  // The fake's new objects cannot take a name: the creation fails after the object was made.
  EXPECT_TRUE(FAILED(store_->AddClass(BStr(u"Model"), &cls)));
  EXPECT_EQ(1u, section_.created.size());
  EXPECT_EQ(1, section_.aborts);
  EXPECT_TRUE(object_->linkedChildren.empty());
  EXPECT_EQ(nullptr, cls.Get());
  existing->Release();
}

TEST_F(MetaStoreTest, CreationsAreRefusedUnboundOrWithoutNamesAndMissingKindsAreNamed) {
  ComPtr<IDispatch> made;
  EXPECT_EQ(E_UNEXPECTED, store_->AddUIExtension(BStr(u"Vendor.Ui"), &made));
  Bind();
  EXPECT_EQ(E_INVALIDARG, store_->AddLogicExtension(nullptr, &made));
  EXPECT_EQ(nullptr, made.Get());
  EXPECT_TRUE(section_.created.empty());
  // Finding works for every kind: a missing one gets its kind's not-found code, naming the ProgID.
  EXPECT_EQ(KSOM_E_KSUIEXTENSIONNOTFOUND, store_->GetUIExtension(BStr(u"Vendor.Ui-2"), &made));
  EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(u"Vendor_Ui_2"));
  EXPECT_EQ(KSOM_E_KSLOOKUPLISTNOTFOUND, store_->GetLookupList(BStr(u"List"), &made));
}

// Routed property paths: the direction from the prefix, the class entry from the ID, the reference back.
TEST_F(MetaStoreTest, RoutedPropertyPathsAreParsed) {
  Bind();
  const GUID entryId = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  FakeObject* entry = new FakeObject(entryId);
  FakeObject* cls = new FakeObject(FakeId(3));
  entry->internalName = u"Drawing";
  entry->uniqueChild = cls->AsObject();
  section_.objects[entryId] = entry->AsObject();
  const std::u16string id = u"X123456789ABCDEF00123456789ABCDEF";
  const std::u16string out = u"*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%";
  const std::u16string in = u"*xc4800880716f11d1b47b000000000000%.!*XC4800880716F11D1B47B000000000000%";
  struct Case {
    const char* name;
    std::u16string path;
    HRESULT expected;
    LONG direction;
    const char16_t* reference;
  } cases[] = {
      {"outgoing", out + u".?%" + id + u"*.Title.Number", S_OK, 0, u"Drawing:Title.Number"},
      {"incoming, any case", in + u".?%" + id + u"*.Title.Number", S_OK, 1, u"Drawing:Title.Number"},
      {"another prefix", u"*XC4800882" + out.substr(10) + u".?%" + id + u"*.Title.Number", E_INVALIDARG, 0, nullptr},
      {"too short", out + u".?%" + id, E_INVALIDARG, 0, nullptr},
      {"no name after the ID", out + u".?%" + id + u"*.", E_INVALIDARG, 0, nullptr},
      {"not an ID", out + u".?%" + u"X12345678-ABCDEF00123456789ABCDEF*.A", E_FAIL, 0, nullptr},
      {"unknown entry", out + u".?%" + u"X00000000000000000000000000000001*.A", E_INVALIDARG, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG direction = 7;
    BStr reference;
    EXPECT_EQ(c.expected, store_->ParseRoutedPropertyPath(BStr(c.path.c_str()), &direction, &reference));
    EXPECT_EQ(c.direction, direction);
    EXPECT_EQ(std::u16string(c.reference ? c.reference : u""), reference.View());
  }
  LONG direction = 0;
  EXPECT_EQ(E_POINTER, store_->ParseRoutedPropertyPath(BStr(u"x"), &direction, nullptr));
  ComPtr<DKSPropertyDef2> def;
  EXPECT_EQ(E_INVALIDARG, store_->GetRoutedPropertyDef(BStr(u"Drawing:Title.Number"), 2, &def));
  EXPECT_EQ(E_POINTER, store_->GetRoutedPropertyDef(nullptr, 0, &def));
  cls->Release();
  entry->Release();
}

// A schema object in a chain of definitions: its next link, how many classes use it, and a journal.
class ChainObject final : public IInternalKSObject2NotImpl {
 public:
  ChainObject(std::string name, std::vector<std::string>* journal) : name_(std::move(name)), journal_(journal) {}
  LONG refs = 1;
  ChainObject* next = nullptr;  // not counted
  LONG parentCount = 0;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSObject && iid != IID_IKSExtendedObject &&
        iid != IID_IKSExtendedObject2 && iid != IID_IInternalKSObject && iid != IID_IInternalKSObject2) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IInternalKSObject2*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetUniqueChild(REFGUID, IKSObject** child) override {
    return FakeHand(next ? static_cast<IKSObject*>(next) : nullptr, child, KSOM_E_CANNOTGETUNIQUECHILD);
  }
  HRESULT RemoveChild(IKSObject* child, REFGUID) override {
    journal_->push_back(name_ + " removes " + static_cast<ChainObject*>(static_cast<IInternalKSObject2*>(child))->name_);
    next = nullptr;
    return S_OK;
  }
  HRESULT Lock(LONG, LONG, LONG) override { journal_->push_back(name_ + " lock"); return S_OK; }
  HRESULT Unlock(LONG, LONG, LONG) override { journal_->push_back(name_ + " unlock"); return S_OK; }
  HRESULT GetParentCount(REFGUID, LONG* count) override {
    *count = parentCount;
    return S_OK;
  }

 private:
  std::string name_;
  std::vector<std::string>* journal_;
};

// Removing a property set a class still uses is refused; a removed set gives up its chain of definitions, each
// definition unlocked only for the moment its link goes.
TEST_F(MetaStoreTest, RemovalsFromTheViews) {
  Bind();
  std::vector<std::string> journal;
  ChainObject set("set", &journal), first("first", &journal), second("second", &journal);
  set.next = &first;
  first.next = &second;
  FakePropertySet wrapper;
  wrapper.persistent = static_cast<IInternalKSObject2*>(&set);
  VARIANT item;
  item.vt = VT_UNKNOWN;
  item.punkVal = static_cast<IKSPropertySet*>(&wrapper);

  struct Case {
    const char* name;
    LONG view;
    LONG uses;
    HRESULT expected;
    VARIANT_BOOL allowed;
  } cases[] = {
      {"a set in use", 0, 1, KSOM_E_REFERENCEDOBJECT, VARIANT_FALSE},
      {"an unused set", 0, 0, S_OK, VARIANT_TRUE},
      {"an extension in use", 1, 2, KSOM_E_REFERENCEDOBJECT, VARIANT_FALSE},
      {"a field-path definition", 5, 3, S_OK, VARIANT_TRUE},
      {"a lookup list whose object cannot give its name", 4, 0, E_NOTIMPL, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set.parentCount = c.uses;
    VARIANT_BOOL allowed = 7;
    EXPECT_EQ(c.expected, store_->BeforeRemove(c.view, &item, &allowed));
    EXPECT_EQ(c.allowed, allowed);
  }

  EXPECT_EQ(E_UNEXPECTED, store_->ItemRemoved(0, IID_IKSClass, static_cast<IKSPropertySet*>(&wrapper)));
  EXPECT_EQ(S_OK, store_->ItemRemoved(3, IID_IKSClass, nullptr));
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(S_OK, store_->ItemRemoved(0, IID_IKSPropertySet, static_cast<IKSPropertySet*>(&wrapper)));
  EXPECT_EQ((std::vector<std::string>{"set removes first", "first unlock", "first removes second", "first lock"}),
            journal);
  EXPECT_EQ(u"<none>", KsTestThreadErrorText());  // the end of the chain leaves no error behind
}

}  // namespace
