// The class facts the process keeps for new objects' security, over real sections: a new child takes the
// inheritance its class has now (its own descriptor with the test's account, its maker, as owner) after each kind of
// change (the class's style, a storage's style, a storage link added or removed), in the section that made the
// change and in a later one after its commit; and a section that
// reads a class while another section's change is uncommitted keeps nothing that survives that commit, for the
// inheritance facts and for the role-based settings alike.
#include "CClassInheritanceInfo.h"
#include "CKSObject.h"
#include "CRoleBasedClassInfo.h"
#include "DescriptorTestSupport.h"
#include "KsModelIds.h"
#include "KsVaultDescriptors.h"
#include "ObjectModelTestSupport.h"

#include <Com/OleAuto.h>
#include <TestSupport/ComOut.h>

#include <functional>
#include <map>
#include <unistd.h>

namespace {


// A descriptor that gives the test's own account everything and names one more group, so that descriptors differ.
VariantValue Descriptor(int group) {
  const std::u16string user = u"S-1-22-1-" + Utf8ToWide(std::to_string(getuid()));
  const std::u16string sddl = u"O:" + user + u"G:SYD:(A;;GA;;;" + user + u")(A;;0x2000;;;S-1-22-2-" +
                              Utf8ToWide(std::to_string(group)) + u")";
  return KsTestDescriptor(sddl);
}

// A descriptor as comparable text: its bytes, or "none".
std::string Bytes(const VARIANT& value) {
  if (value.vt == VT_NULL || value.vt == VT_EMPTY) return "none";
  if (value.vt != (VT_ARRAY | VT_UI1) || !value.parray) return "type " + std::to_string(value.vt);
  void* data = nullptr;
  SafeArrayAccessData(value.parray, &data);
  const size_t size = SafeArrayGetElemsize(value.parray) * value.parray->rgsabound[0].cElements;
  std::string bytes(static_cast<const char*>(data), size);
  SafeArrayUnaccessData(value.parray);
  return bytes;
}

class ClassInheritanceTest : public ObjectModelTest {
 protected:
  void TearDown() override {
    // The cached facts are let go before the fixture unloads the engine their objects came from.
    KsClearClassInheritanceCache();
    KsClearRoleBasedClassCache();
    ObjectModelTest::TearDown();
  }

  static ComPtr<IKSStorage> AddStorage(IKSClass* cls, const char16_t* name, LONG style) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, cls->AddStorage(BStr(name), 0, &made)) << Text();
    if (!made) return {};
    ComPtr<IKSStorage> storage = As<IKSStorage>(made.Get(), IID_IKSStorage);
    EXPECT_EQ(S_OK, storage->put_InheritanceStyle(style)) << Text();
    return storage;
  }
  static GUID IdOfWrapper(IUnknown* wrapper) { return IdOf(PersistentOf(wrapper).Get()); }
  static ComPtr<IKSExtendedObjectSecurity> Security(IKSObject* object) {
    return As<IKSExtendedObjectSecurity>(object, IID_IKSExtendedObjectSecurity);
  }

  // The parent every child is added below: its own descriptor (group 1) and the ones it keeps to hand down
  // (inherited descriptors) for the document role (group 2) and for each storage key given (group 10 + n).
  ComPtr<IKSObject> MakeParent(const std::vector<GUID>& storageKeys) {
    ComPtr<IKSObject> parent = NewFolder(u"Parent");
    if (!parent) return parent;
    ComPtr<IKSExtendedObjectSecurity> security = Security(parent.Get());
    EXPECT_EQ(S_OK, security->PutObjectDescriptor(Descriptor(1).Ptr())) << Text();
    EXPECT_EQ(S_OK, security->PutInheritedDescriptor(kKsDocumentContainmentLink, Descriptor(2).Ptr())) << Text();
    for (size_t n = 0; n < storageKeys.size(); ++n) {
      EXPECT_EQ(S_OK, security->PutInheritedDescriptor(storageKeys[n], Descriptor(10 + static_cast<int>(n)).Ptr()))
          << Text();
    }
    return parent;
  }

  // A new document added below parent in section's work.
  static ComPtr<IKSObject> AddChild(IKSSection* section, IKSObject* parent, REFGUID classId) {
    ComPtr<IKSExtendedSection> extended = As<IKSExtendedSection>(section, IID_IKSExtendedSection);
    ComPtr<IKSObject> child;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(classId, 0, &child)) << Text();
    if (!child) return child;
    EXPECT_EQ(S_OK, parent->AddRelation(nullptr, child.Get(), kKsDocumentContainmentLink, 0)) << Text();
    return child;
  }

  // What child took: its own descriptor and its descriptor under each storage key.
  static std::map<std::string, std::string> Taken(IKSObject* child, const std::vector<GUID>& storageKeys) {
    std::map<std::string, std::string> taken;
    ComPtr<IKSExtendedObjectSecurity> security = Security(child);
    VariantValue own;
    EXPECT_EQ(S_OK, security->GetObjectDescriptor(own.Ptr())) << Text();
    taken["own"] = Bytes(own.Get());
    for (size_t n = 0; n < storageKeys.size(); ++n) {
      VariantValue descriptor;
      EXPECT_EQ(S_OK, security->GetSecurityDescriptor(storageKeys[n], descriptor.Ptr())) << Text();
      taken["storage " + std::to_string(n)] = Bytes(descriptor.Get());
    }
    return taken;
  }
  static std::string Of(int group) { return Bytes(Descriptor(group).Get()); }
  // A child's own descriptor: the test's account made it, so it owns what it took (group's descriptor, or none).
  static std::string Made(const VARIANT& inherited) {
    VariantValue made;
    EXPECT_EQ(S_OK, KsMakerDescriptor(inherited, KsProcessAccountSid(), false, made.Ptr()));
    return Bytes(made.Get());
  }
  static std::string OwnOf(int group) { return Made(Descriptor(group).Get()); }
  static std::string OwnOfNone() {
    VariantValue none;
    none.Ptr()->vt = VT_NULL;
    return Made(none.Get());
  }

  // A class of style 1 named name, a parent and an object of the class below it, committed; the section is
  // reopened.
  void CommitClassWithObject(const std::u16string& name, GUID* classId, GUID* parentId, GUID* objectId) {
    {
      ComPtr<IKSClass> cls;
      ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(name), &cls)) << Text();
      ASSERT_EQ(S_OK, cls->put_InheritanceStyle(1)) << Text();
      *classId = IdOfWrapper(cls.Get());
      ComPtr<IKSObject> parent = MakeParent({});
      ASSERT_TRUE(parent);
      *parentId = IdOf(parent.Get());
      ComPtr<IKSObject> object = AddChild(section_.Get(), parent.Get(), *classId);
      ASSERT_TRUE(object);
      *objectId = IdOf(object.Get());
    }
    ReopenSection(true);
  }

  // Ends the fixture's section (its transaction commits when committed) and opens a new one in its place.
  void ReopenSection(bool commit) {
    if (commit) {
      ASSERT_EQ(S_OK, section_->Commit()) << Text();
    }
    folderClass_.Reset();
    documentClass_.Reset();
    metaStore_.Reset();
    extended_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, OpenSection(section_)) << Text();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, Out(extended_)));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, Out(metaStore_)));
    ASSERT_EQ(S_OK, metaStore_->GetClass(BStr(u"KSFolder"), &folderClass_)) << Text();
    ASSERT_EQ(S_OK, metaStore_->GetClass(BStr(u"KSDocument"), &documentClass_)) << Text();
  }
};

// Each kind of change to a committed class, made after a first child has put the class's facts in the cache:
// the next child takes what the class says now, in the same section, and in a new section after the change is
// committed. A purged storage is a change of its classes too.
TEST_F(ClassInheritanceTest, ANewChildTakesTheInheritanceItsClassHasNow) {
  struct Case {
    const char* name;
    // The class's facts before the change: its style; storage 0 linked and storage 1 (of another class) each with
    // a style.
    LONG classStyle, style0, style1;
    std::function<void(IKSSection* section, IKSClass* cls, IKSStorage* s0, IKSStorage* s1)> change;
    std::map<std::string, std::string> before, after;
  };
  const Case cases[] = {
      {"the class's style changed", 1, 0, 0,
       [](IKSSection*, IKSClass* cls, IKSStorage*, IKSStorage*) {
         EXPECT_EQ(S_OK, cls->put_InheritanceStyle(2)) << Text();
       },
       {{"own", OwnOf(1)}, {"storage 0", "none"}, {"storage 1", "none"}},
       {{"own", OwnOf(2)}, {"storage 0", "none"}, {"storage 1", "none"}}},
      {"a storage's style changed", 0, 0, 0,
       [](IKSSection*, IKSClass*, IKSStorage* s0, IKSStorage*) {
         EXPECT_EQ(S_OK, s0->put_InheritanceStyle(2)) << Text();
       },
       {{"own", OwnOfNone()}, {"storage 0", "none"}, {"storage 1", "none"}},
       {{"own", OwnOfNone()}, {"storage 0", Of(10)}, {"storage 1", "none"}}},
      {"a storage link added", 0, 1, 2,
       [](IKSSection*, IKSClass* cls, IKSStorage*, IKSStorage* s1) {
         EXPECT_EQ(S_OK, PersistentOf(cls)->AddRelation(nullptr, PersistentOf(s1).Get(), kKsClassesLink, 0)) << Text();
       },
       {{"own", OwnOfNone()}, {"storage 0", Of(1)}, {"storage 1", "none"}},
       {{"own", OwnOfNone()}, {"storage 0", Of(1)}, {"storage 1", Of(11)}}},
      {"a storage link removed", 0, 2, 0,
       [](IKSSection*, IKSClass* cls, IKSStorage* s0, IKSStorage*) {
         EXPECT_EQ(S_OK, PersistentOf(cls)->RemoveChild(PersistentOf(s0).Get(), kKsClassesLink)) << Text();
       },
       {{"own", OwnOfNone()}, {"storage 0", Of(10)}, {"storage 1", "none"}},
       {{"own", OwnOfNone()}, {"storage 0", "none"}, {"storage 1", "none"}}},
      {"a storage purged", 0, 2, 0,
       [](IKSSection* section, IKSClass*, IKSStorage* s0, IKSStorage*) {
         ComPtr<IKSInternalSection> internal = As<IKSInternalSection>(section, IID_IKSInternalSection);
         EXPECT_EQ(S_OK, internal->PurgeObject(IdOfWrapper(s0))) << Text();
       },
       {{"own", OwnOfNone()}, {"storage 0", Of(10)}, {"storage 1", "none"}},
       {{"own", OwnOfNone()}, {"storage 0", "none"}, {"storage 1", "none"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (bool committed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (committed ? ", seen by a new section" : ", in the same section"));
      const std::u16string className = u"Report" + Utf8ToWide(std::to_string(++n));
      const std::u16string otherName = className + u"Other";
      GUID classId{}, parentId{};
      std::vector<GUID> keys;
      {
        // Committed first: facts of a class the open transaction has changed are never kept.
        ComPtr<IKSClass> cls, other;
        ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(className), &cls)) << Text();
        ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(otherName), &other)) << Text();
        ASSERT_EQ(S_OK, cls->put_InheritanceStyle(c.classStyle)) << Text();
        ComPtr<IKSStorage> s0 = AddStorage(cls.Get(), u"Content", c.style0);
        ComPtr<IKSStorage> s1 = AddStorage(other.Get(), u"Preview", c.style1);
        ASSERT_TRUE(s0 && s1);
        // Storage 0 is linked to the other class too, so that taking it from this class is not its last link.
        ASSERT_EQ(S_OK,
                  PersistentOf(other.Get())->AddRelation(nullptr, PersistentOf(s0.Get()).Get(), kKsClassesLink, 0))
            << Text();
        classId = IdOfWrapper(cls.Get());
        keys = {IdOfWrapper(s0.Get()), IdOfWrapper(s1.Get())};
        ComPtr<IKSObject> parent = MakeParent(keys);
        ASSERT_TRUE(parent);
        parentId = IdOf(parent.Get());
      }
      ASSERT_NO_FATAL_FAILURE(ReopenSection(true));
      {
        ComPtr<IKSClass> cls, other;
        ASSERT_EQ(S_OK, metaStore_->GetClass(BStr(className), &cls)) << Text();
        ASSERT_EQ(S_OK, metaStore_->GetClass(BStr(otherName), &other)) << Text();
        ComPtr<IDispatch> s0, s1;
        ASSERT_EQ(S_OK, cls->GetStorage(BStr(u"Content"), &s0)) << Text();
        ASSERT_EQ(S_OK, other->GetStorage(BStr(u"Preview"), &s1)) << Text();
        ComPtr<IKSObject> parent;
        ASSERT_EQ(S_OK, section_->OpenObject(parentId, &parent)) << Text();
        ComPtr<IKSObject> first = AddChild(section_.Get(), parent.Get(), classId);
        ASSERT_TRUE(first);
        EXPECT_EQ(c.before, Taken(first.Get(), keys));
        c.change(section_.Get(), cls.Get(), As<IKSStorage>(s0.Get(), IID_IKSStorage).Get(),
                 As<IKSStorage>(s1.Get(), IID_IKSStorage).Get());
        if (!committed) {
          ComPtr<IKSObject> next = AddChild(section_.Get(), parent.Get(), classId);
          ASSERT_TRUE(next);
          EXPECT_EQ(c.after, Taken(next.Get(), keys));
          continue;
        }
      }
      ASSERT_NO_FATAL_FAILURE(ReopenSection(true));
      ComPtr<IKSObject> parent;
      ASSERT_EQ(S_OK, section_->OpenObject(parentId, &parent)) << Text();
      ComPtr<IKSObject> next = AddChild(section_.Get(), parent.Get(), classId);
      ASSERT_TRUE(next);
      EXPECT_EQ(c.after, Taken(next.Get(), keys));
    }
  }
}

// A section reads a class while another section's change to it is not yet committed, so it sees the committed
// value the change replaces; once the change is committed, a later section must see the change, not a value kept
// from that read. For the inheritance facts (the class's style, read by adding a child) and the role-based
// settings (a switch of the class) alike.
TEST_F(ClassInheritanceTest, AFactReadBeforeAnotherSectionCommitsDoesNotOutliveTheCommit) {
  struct Case {
    const char* name;
    // The change, made on the class in the writing section.
    std::function<void(IKSClass* cls)> change;
    // The fact as section reads it, below parent (the class's objects' parent) with a committed object of the
    // class.
    std::function<std::string(IKSSection* section, IKSObject* parent, IKSObject* object, REFGUID classId)> read;
    std::string before, after;
  };
  auto roleSwitch = [](IKSSection* section, IKSObject*, IKSObject* object, REFGUID) -> std::string {
    ComPtr<IKSInternalSection> internal = As<IKSInternalSection>(section, IID_IKSInternalSection);
    CKSObject* bound = KsObjectOf(object);
    if (!bound) return "no object";
    CKSError error;
    ComPtr<CRoleBasedClassInfo> info;
    EXPECT_EQ(S_OK, KsGetRoleBasedClassInfo(error, internal.Get(), bound->EngineItem(), &info)) << Text();
    if (!info) return "no class";
    return info->ObjHasAddSecurity() ? "on" : "off";
  };
  auto childOwn = [](IKSSection* section, IKSObject* parent, IKSObject*, REFGUID classId) -> std::string {
    ComPtr<IKSObject> child = AddChild(section, parent, classId);
    return child ? Taken(child.Get(), {}).at("own") : "no child";
  };
  const Case cases[] = {
      {"the class's inheritance style", [](IKSClass* cls) { EXPECT_EQ(S_OK, cls->put_InheritanceStyle(2)) << Text(); },
       childOwn, OwnOf(1), OwnOf(2)},
      {"a role-based switch of the class",
       [](IKSClass* cls) {
         ComPtr<IKSExtendedRoleBasedSecuredClass2> secured =
             As<IKSExtendedRoleBasedSecuredClass2>(cls, IID_IKSExtendedRoleBasedSecuredClass2);
         EXPECT_EQ(S_OK, secured->put_ObjectHasAdditionalSecurity(VARIANT_TRUE)) << Text();
       },
       roleSwitch, "off", "on"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string className = u"Report" + Utf8ToWide(std::to_string(++n));
    GUID classId{}, parentId{}, objectId{};
    ASSERT_NO_FATAL_FAILURE(CommitClassWithObject(className, &classId, &parentId, &objectId));
    ComPtr<IKSSection> reader;
    ASSERT_EQ(S_OK, OpenSection(reader)) << Text();
    auto readIn = [&](IKSSection* section) -> std::string {
      ComPtr<IKSObject> parent, object;
      EXPECT_EQ(S_OK, section->OpenObject(parentId, &parent)) << Text();
      EXPECT_EQ(S_OK, section->OpenObject(objectId, &object)) << Text();
      return parent && object ? c.read(section, parent.Get(), object.Get(), classId) : "not opened";
    };
    {
      ComPtr<IKSClass> cls;
      ASSERT_EQ(S_OK, metaStore_->GetClass(BStr(className), &cls)) << Text();
      c.change(cls.Get());
    }
    EXPECT_EQ(c.before, readIn(reader.Get()));  // the committed value, read while the change is pending
    ASSERT_NO_FATAL_FAILURE(ReopenSection(true));
    EXPECT_EQ(c.after, readIn(section_.Get()));
    reader.Reset();
  }
}

// A section shown at a past moment reads a class as it was then: what it reads must not become the answer of
// sections at the present, for the inheritance facts and the role-based settings alike.
TEST_F(ClassInheritanceTest, FactsReadAtAPastMomentAreNotKeptForThePresent) {
  GUID classId{}, parentId{}, objectId{};
  ASSERT_NO_FATAL_FAILURE(CommitClassWithObject(u"Report", &classId, &parentId, &objectId));
  DATE before = 0;  // the moment of the commit above
  {
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, metaStore_->GetClass(BStr(u"Report"), &cls)) << Text();
    CKSObject* bound = KsObjectOf(PersistentOf(cls.Get()).Get());
    ASSERT_TRUE(bound);
    const CKSSimpleContext& path = bound->ContextPath();
    ASSERT_EQ(S_OK, bound->EngineItem()->WriteMoment(BStr(u"ClassPropertySet._INHERITANCESTYLE"), path.GetLevelCount(),
                                                     const_cast<GUID*>(path.GetLevelIds()), &before));
    ASSERT_EQ(S_OK, cls->put_InheritanceStyle(2)) << Text();
    ComPtr<IKSExtendedRoleBasedSecuredClass2> secured =
        As<IKSExtendedRoleBasedSecuredClass2>(cls.Get(), IID_IKSExtendedRoleBasedSecuredClass2);
    ASSERT_EQ(S_OK, secured->put_ObjectHasAdditionalSecurity(VARIANT_TRUE)) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(ReopenSection(true));
  // Both facts as section reads them: the class's style along the parent's path, and the class's switch.
  auto read = [&](IKSSection* section) -> std::string {
    ComPtr<IKSObject> parent, object;
    EXPECT_EQ(S_OK, section->OpenObject(parentId, &parent)) << Text();
    EXPECT_EQ(S_OK, section->OpenObject(objectId, &object)) << Text();
    CKSObject* boundParent = parent ? KsObjectOf(parent.Get()) : nullptr;
    CKSObject* boundObject = object ? KsObjectOf(object.Get()) : nullptr;
    if (!boundParent || !boundObject) return "not opened";
    ComPtr<IKSInternalSection> internal = As<IKSInternalSection>(section, IID_IKSInternalSection);
    CKSError error;
    ComPtr<CClassInheritanceInfo> inheritance;
    const CKSSimpleContext& path = boundParent->ContextPath();
    EXPECT_EQ(S_OK, KsGetClassInheritanceInfo(error, internal.Get(), classId, path.GetLevelCount(),
                                              path.GetLevelIds(), &inheritance))
        << Text();
    ComPtr<CRoleBasedClassInfo> settings;
    EXPECT_EQ(S_OK, KsGetRoleBasedClassInfo(error, internal.Get(), boundObject->EngineItem(), &settings)) << Text();
    if (!inheritance || !settings) return "not read";
    return "style " + std::to_string(inheritance->Style()) + (settings->ObjHasAddSecurity() ? ", on" : ", off");
  };
  ComPtr<IKSSection> past;
  ASSERT_EQ(S_OK, section_->OpenSectionAtMoment(before, &past)) << Text();
  EXPECT_EQ("style 1, off", read(past.Get()));
  EXPECT_EQ("style 2, on", read(section_.Get()));
}

}  // namespace
