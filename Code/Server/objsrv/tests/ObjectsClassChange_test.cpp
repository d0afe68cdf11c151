// Class changes and restored children through real sections: an object given another class keeps its values and
// links, other sections see the change once it is committed and never when it is aborted, and the refusals; a
// child deleted under a parent is filed there again, and what is no former child is refused.
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <TestSupport/ComOut.h>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

const GUID kRole = {0x51C0A11E, 0x0B1E, 0x4C7A, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
const GUID kOtherRole = {0x51C0A11E, 0x0B1E, 0x4C7A, {0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};

class ObjectClassChange : public SectionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SectionTest::SetUp());
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    for (const char16_t* name : {u"Drawing", u"Model"}) {
      ComPtr<IKSClass> cls;
      ASSERT_EQ(S_OK, metaStore->AddClass(BStr(name), &cls)) << Why();
    }
    ASSERT_EQ(S_OK, section->Commit()) << Why();
  }
  static ComPtr<IKSClass> ClassNamed(IKSSection* section, const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    if (metaStore) { EXPECT_EQ(S_OK, metaStore->GetClass(BStr(name).Get(), &cls)) << Why(); }
    return cls;
  }
  static ComPtr<IInternalKSObject2> Make(IKSSection* section, const char16_t* className) {
    ComPtr<IKSClass> cls = ClassNamed(section, className);
    ComPtr<IDispatch> wrapper;
    ComPtr<IKSObject> object;
    ComPtr<IInternalKSObject2> internal;
    if (!cls) return internal;
    EXPECT_EQ(S_OK, cls->QueryInterface(IID_IDispatch, Out(wrapper)));
    EXPECT_EQ(S_OK, section->CreateObject(wrapper.Get(), 0, &object)) << Why();
    if (object) { EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal))); }
    return internal;
  }
  static ComPtr<IInternalKSObject2> OpenIn(IKSSection* section, const GUID& id) {
    ComPtr<IKSObject> object;
    ComPtr<IInternalKSObject2> internal;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Why();
    if (object) { EXPECT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, Out(internal))); }
    return internal;
  }
  static std::u16string ClassName(IInternalKSObject2* object) {
    ComPtr<IKSClass> cls;
    BStr name;
    EXPECT_EQ(S_OK, object->GetClass(&cls)) << Why();
    if (cls) { EXPECT_EQ(S_OK, cls->get_InternalName(&name)) << Why(); }
    return name.Get() ? std::u16string(name.Get()) : std::u16string();
  }
  static ComPtr<IKSObject2> Second(IInternalKSObject2* object) {
    ComPtr<IKSObject2> second;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject2, Out(second)));
    return second;
  }
  // Opens the object in a fresh section, reads its class name there and lets the section go.
  std::u16string CommittedClass(const GUID& id) {
    ComPtr<IKSSection> other;
    EXPECT_EQ(S_OK, OpenSection(other)) << Why();
    ComPtr<IInternalKSObject2> seen = OpenIn(other.Get(), id);
    const std::u16string name = seen ? ClassName(seen.Get()) : u"";
    if (other) other->Abort();
    return name;
  }
  LONG CommittedChildren(const GUID& parent, const GUID& role) {
    ComPtr<IKSSection> other;
    EXPECT_EQ(S_OK, OpenSection(other)) << Why();
    ComPtr<IInternalKSObject2> seen = OpenIn(other.Get(), parent);
    LONG count = -1;
    if (seen) { EXPECT_EQ(S_OK, seen->GetChildCount(role, &count)) << Why(); }
    if (other) other->Abort();
    return count;
  }
};

TEST_F(ObjectClassChange, AnObjectTakesAnotherClassAndKeepsItsValuesAndLinks) {
  GUID id{}, childId{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IInternalKSObject2> object = Make(section.Get(), u"Drawing");
    ComPtr<IInternalKSObject2> child = Make(section.Get(), u"Drawing");
    ASSERT_TRUE(object && child);
    ASSERT_EQ(S_OK, object->PutDisplayName(BStr(u"Plan"))) << Why();
    ASSERT_EQ(S_OK, object->AddRelation(nullptr, child.Get(), kRole, 0)) << Why();
    ASSERT_EQ(S_OK, object->GetID(&id));
    ASSERT_EQ(S_OK, child->GetID(&childId));
    ASSERT_EQ(S_OK, section->Commit()) << Why();
  }
  // An aborted change leaves the class; a committed one is seen by others with the values and links kept.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "aborted");
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Why();
      ComPtr<IInternalKSObject2> object = OpenIn(section.Get(), id);
      ASSERT_TRUE(object);
      ComPtr<IKSClass> model = ClassNamed(section.Get(), u"Model");
      ASSERT_EQ(S_OK, Second(object.Get())->ChangeClass(model.Get())) << Why();
      EXPECT_EQ(u"Model", ClassName(object.Get())) << "the section sees its own change";
      ASSERT_EQ(S_OK, commit ? section->Commit() : section->Abort()) << Why();
    }  // the section's transaction ends with the section
    EXPECT_EQ(commit ? u"Model" : u"Drawing", CommittedClass(id));
  }
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IInternalKSObject2> object = OpenIn(section.Get(), id);
  ASSERT_TRUE(object);
  BStr name;
  ASSERT_EQ(S_OK, object->GetDisplayName(&name)) << Why();
  EXPECT_EQ(std::u16string(u"Plan"), name.Get());
  EXPECT_EQ(1, CommittedChildren(id, kRole));

  // The class's persistent object serves as well as its wrapper; the present class changes nothing.
  ComPtr<IKSClass> drawing = ClassNamed(section.Get(), u"Drawing");
  ComPtr<IUnknown> drawingObject;
  ASSERT_TRUE(drawing);
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, drawing->QueryInterface(IID_IPersistKSObject, Out(persist)));
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&drawingObject));
  EXPECT_EQ(S_OK, Second(object.Get())->ChangeClass(drawingObject.Get())) << Why();
  EXPECT_EQ(u"Drawing", ClassName(object.Get()));
  EXPECT_EQ(S_OK, Second(object.Get())->ChangeClass(drawing.Get())) << Why();

  // Refusals, none of which changes the class.
  ComPtr<IInternalKSObject2> child = OpenIn(section.Get(), childId);
  const struct {
    const char* what;
    IUnknown* cls;
    HRESULT expected;
  } cases[] = {{"no class", nullptr, E_INVALIDARG},
               {"an object that is no class", child.Get(), E_INVALIDARG}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, Second(object.Get())->ChangeClass(c.cls)) << Why();
    EXPECT_EQ(u"Drawing", ClassName(object.Get()));
  }
  ASSERT_EQ(S_OK, section->Abort());
}

TEST_F(ObjectClassChange, ADeletedChildIsFiledUnderItsParentAgain) {
  GUID parentId{}, childId{}, strangerId{};
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IInternalKSObject2> parent = Make(section.Get(), u"Drawing");
    ComPtr<IInternalKSObject2> child = Make(section.Get(), u"Drawing");
    ComPtr<IInternalKSObject2> grandchild = Make(section.Get(), u"Drawing");
    ComPtr<IInternalKSObject2> stranger = Make(section.Get(), u"Drawing");
    ASSERT_TRUE(parent && child && grandchild && stranger);
    ASSERT_EQ(S_OK, parent->AddRelation(nullptr, child.Get(), kRole, 0)) << Why();
    ASSERT_EQ(S_OK, child->AddRelation(nullptr, grandchild.Get(), kRole, 0)) << Why();
    ASSERT_EQ(S_OK, parent->GetID(&parentId));
    ASSERT_EQ(S_OK, child->GetID(&childId));
    ASSERT_EQ(S_OK, stranger->GetID(&strangerId));
    ASSERT_EQ(S_OK, section->Commit()) << Why();
  }
  {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IInternalKSObject2> parent = OpenIn(section.Get(), parentId);
    ASSERT_TRUE(parent);
    ASSERT_EQ(S_OK, parent->RemoveChildByID(childId, kRole)) << Why();
    ASSERT_EQ(S_OK, section->Commit()) << Why();
  }
  ASSERT_EQ(0, CommittedChildren(parentId, kRole));
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "aborted");
    {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Why();
      ComPtr<IInternalKSObject2> parent = OpenIn(section.Get(), parentId);
      ComPtr<IInternalKSObject2> child = OpenIn(section.Get(), childId);
      ASSERT_TRUE(parent && child);
      ASSERT_EQ(S_OK, parent->RestoreChild(kRole, child.Get())) << Why();
      ASSERT_EQ(S_OK, commit ? section->Commit() : section->Abort()) << Why();
    }
    EXPECT_EQ(commit ? 1 : 0, CommittedChildren(parentId, kRole));
  }
  EXPECT_EQ(1, CommittedChildren(childId, kRole)) << "the child's own children came back with it";

  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<IInternalKSObject2> parent = OpenIn(section.Get(), parentId);
  ComPtr<IInternalKSObject2> child = OpenIn(section.Get(), childId);
  ComPtr<IInternalKSObject2> stranger = OpenIn(section.Get(), strangerId);
  ASSERT_TRUE(parent && child && stranger);
  const struct {
    const char* what;
    GUID role;
    IKSObject* former;
    HRESULT expected;
  } cases[] = {{"no child", kRole, nullptr, E_INVALIDARG},
               {"the null role", GUID{}, child.Get(), E_INVALIDARG},
               {"a child that is filed here", kRole, child.Get(), KSOM_E_NOTDELETED},
               {"never a child here", kRole, stranger.Get(), KSOM_E_WASNOTMYCHILD},
               {"a child under another role", kOtherRole, child.Get(), KSOM_E_WASNOTMYCHILD}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, parent->RestoreChild(c.role, c.former)) << Why();
  }
  LONG count = 0;
  ASSERT_EQ(S_OK, parent->GetChildCount(kRole, &count));
  EXPECT_EQ(1, count);
  ASSERT_EQ(S_OK, section->Abort());
}

}  // namespace
