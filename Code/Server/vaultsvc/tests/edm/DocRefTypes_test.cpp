// Reference types on a vault with the document model's schema: a new type with its own class of references, the
// rules of kinds, part and copy flags, names that the class and the type's privilege follow, the privilege of
// set-by-hand types, the allowed document types, and a rename whose privilege step fails leaving nothing.
#include "DocRefTestModel.h"

#include <objsrv/KsomErrors.h>

namespace {

using edm::CKSDocRefType;

class DocRefTypes : public DocRefModelTest {
 protected:
  static std::u16string Name(IKSDocRefType5* type) {
    BStr name;
    EXPECT_EQ(S_OK, type->get_Name(&name));
    return Str(name);
  }
  static std::u16string ClassName(IKSDocRefType5* type) {
    ComPtr<IUnknown> held;
    EXPECT_EQ(S_OK, type->get_Class(&held)) << Text();
    ComPtr<IKSClass> cls;
    if (held) held->QueryInterface(IID_IKSClass, reinterpret_cast<void**>(&cls));
    BStr name;
    if (cls) { EXPECT_EQ(S_OK, cls->get_InternalName(&name)); }
    return Str(name);
  }
  bool HasPrivilege(const std::u16string& key) {
    ComPtr<IKSObject> privilege;
    HRESULT hr = MetaStoreObject()->FindChildByInternalName(kKsPrivilegesLink, BStr(key.c_str()), &privilege);
    return hr == S_OK && privilege;
  }
  static LONG Kind(IKSDocRefType5* type) {
    LONG kind = -1;
    EXPECT_EQ(S_OK, type->get_TypeOfDocRefType(&kind));
    return kind;
  }
  static bool Flag(IKSDocRefType5* type, HRESULT (IKSDocRefType::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL value = VARIANT_TRUE;
    EXPECT_EQ(S_OK, (type->*get)(&value));
    return value != VARIANT_FALSE;
  }
};

TEST(DocRefTypeUnbound, FailsWithItsOwnCodeExceptTheConstant) {
  ComPtr<IKSDocRefType5> type;
  ASSERT_EQ(S_OK, CKSDocRefType::CreateClassInstance(nullptr, IID_IKSDocRefType5, reinterpret_cast<void**>(&type)));
  BStr name;
  EXPECT_EQ(KSEDM_E_DOCREFTYPENOTINITIALIZED, type->get_Name(&name));
  LONG kind = 7;
  EXPECT_EQ(KSEDM_E_DOCREFTYPENOTINITIALIZED, type->get_TypeOfDocRefType(&kind));
  EXPECT_EQ(0, kind);
  EXPECT_EQ(KSEDM_E_DOCREFTYPENOTINITIALIZED, type->put_IsPart(VARIANT_TRUE));
  VARIANT_BOOL constant = VARIANT_TRUE;
  EXPECT_EQ(S_OK, type->get_ConstantFalse(&constant));
  EXPECT_EQ(VARIANT_FALSE, constant);
  EXPECT_EQ(E_POINTER, type->get_ConstantFalse(nullptr));
  EXPECT_EQ(E_NOTIMPL, type->Reserved13());
  BStr classId;
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, type->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_EQ(u"{87CB6C16-B4AD-11D0-A75C-002018345407}", std::u16string(classId.View()));
}

TEST_F(DocRefTypes, ANewTypeOwnsAClassOfItsNameThatWrapsReferences) {
  ComPtr<IKSDocRefType5> unnamed = Type(nullptr);
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(0u, Name(unnamed.Get()).find(u"DocRefType"));
  BStr display;
  EXPECT_EQ(S_OK, unnamed->get_DisplayName(&display));
  EXPECT_EQ(0u, Str(display).find(u"Document Reference Type"));
  EXPECT_EQ(0, Kind(unnamed.Get()));
  EXPECT_FALSE(Flag(unnamed.Get(), &IKSDocRefType::get_IsPart));
  ComPtr<IKSDocRefType5> uses = Type(u"Uses");
  ASSERT_TRUE(uses);
  EXPECT_EQ(u"Uses", ClassName(uses.Get()));
  ComPtr<IUnknown> held;
  ASSERT_EQ(S_OK, uses->get_Class(&held));
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, held->QueryInterface(IID_IKSClass, reinterpret_cast<void**>(&cls)));
  BStr progId, classDisplay;
  EXPECT_EQ(S_OK, cls->get_ProgID(&progId));
  EXPECT_EQ(u"{87CB6C17-B4AD-11D0-A75C-002018345407}", Str(progId));
  EXPECT_EQ(S_OK, cls->get_DisplayName(&classDisplay));
  EXPECT_EQ(u"Uses", Str(classDisplay));
  // No restriction: S_OK and nothing.
  ComPtr<IDispatch> source;
  EXPECT_EQ(S_OK, uses->get_SourceDocumentType(&source));
  EXPECT_FALSE(source);
  // Types are unique by name.
  ComPtr<IKSDocRefType5> again;
  EXPECT_EQ(KSEDM_E_DOCREFTYPEALREADYEXISTS, NewType(u"Uses", again));
  EXPECT_EQ(KSEDM_E_DOCREFTYPEALREADYEXISTS, unnamed->put_DisplayName(BStr(u"Uses")));
}

// The kinds a client may give, and what each does to the part and copy flags.
TEST_F(DocRefTypes, KindsFollowTheirRules) {
  const struct {
    LONG kind;
    HRESULT expected;
    bool part;
  } cases[] = {
      {16, E_INVALIDARG, false}, {8, E_INVALIDARG, false}, {32, E_INVALIDARG, false}, {128, E_INVALIDARG, false},
      {-1, E_INVALIDARG, false}, {64, S_OK, false},        {1, S_OK, true},           {2, S_OK, false},
      {4, S_OK, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ComPtr<IKSDocRefType5> type = Type(nullptr);
    ASSERT_TRUE(type);
    ASSERT_EQ(S_OK, type->put_CopyWithParent(VARIANT_TRUE));
    EXPECT_EQ(c.expected, type->put_TypeOfDocRefType(c.kind));
    EXPECT_EQ(c.expected == S_OK ? c.kind : 0, Kind(type.Get()));
    EXPECT_EQ(c.part, Flag(type.Get(), &IKSDocRefType::get_IsPart));
    // Kinds 2 and 4 bind a document to one other: such references are never copied with their parent.
    const bool single = c.expected == S_OK && (c.kind == 2 || c.kind == 4);
    EXPECT_EQ(!single, Flag(type.Get(), &IKSDocRefType::get_CopyWithParent));
    EXPECT_EQ(single ? E_INVALIDARG : S_OK, type->put_CopyWithParent(VARIANT_TRUE));
    EXPECT_EQ(S_OK, type->put_CopyWithParent(VARIANT_FALSE));
  }
}

TEST_F(DocRefTypes, ThePartFlagSetsTheKind) {
  ComPtr<IKSDocRefType5> type = Type(u"Single", 2);
  ASSERT_TRUE(type);
  EXPECT_EQ(S_OK, type->put_IsPart(VARIANT_FALSE));
  EXPECT_EQ(0, Kind(type.Get()));
  EXPECT_EQ(S_OK, type->put_IsPart(VARIANT_TRUE));
  EXPECT_EQ(1, Kind(type.Get()));
  EXPECT_TRUE(Flag(type.Get(), &IKSDocRefType::get_IsPart));
  EXPECT_EQ(S_OK, type->put_DocRefTypeOptions(0x1234));
  LONG options = 0;
  EXPECT_EQ(S_OK, type->get_DocRefTypeOptions(&options));
  EXPECT_EQ(0x1234, options);
}

// Set by hand gives the type one privilege of its own, however often it is set; switched off the privilege goes.
TEST_F(DocRefTypes, SetByHandOwnsOnePrivilegeThatFollowsTheName) {
  ComPtr<IKSDocRefType5> type = Type(u"Uses");
  ASSERT_TRUE(type);
  const std::u16string key = u"_DOCREF_CREATE_REFERENCES_MANUALLY_";
  EXPECT_FALSE(HasPrivilege(key + u"Uses"));
  ASSERT_EQ(S_OK, type->put_SetByHand(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, type->put_SetByHand(VARIANT_TRUE)) << Text();
  EXPECT_TRUE(HasPrivilege(key + u"Uses"));
  EXPECT_TRUE(Flag(type.Get(), &IKSDocRefType::get_SetByHand));
  // The present name changes nothing.
  EXPECT_EQ(S_OK, type->put_Name(BStr(u"Uses"))) << Text();
  EXPECT_TRUE(HasPrivilege(key + u"Uses"));
  ASSERT_EQ(S_OK, type->put_Name(BStr(u"Needs"))) << Text();
  EXPECT_EQ(u"Needs", Name(type.Get()));
  EXPECT_EQ(u"Needs", ClassName(type.Get()));
  EXPECT_TRUE(HasPrivilege(key + u"Needs"));
  EXPECT_FALSE(HasPrivilege(key + u"Uses"));
  // The class took the new name along, so the old one is free for a new type and its class.
  ASSERT_EQ(S_OK, type->put_DisplayName(BStr(u"Needs"))) << Text();
  EXPECT_TRUE(Type(u"Uses"));
  ASSERT_EQ(S_OK, type->put_SetByHand(VARIANT_FALSE)) << Text();
  EXPECT_FALSE(HasPrivilege(key + u"Needs"));
  EXPECT_FALSE(Flag(type.Get(), &IKSDocRefType::get_SetByHand));
}

// A rename whose privilege cannot follow (the set-by-hand type's privilege is missing) keeps the old name: the
// section's work is revoked.
TEST_F(DocRefTypes, ARenameWhosePrivilegeCannotFollowLeavesNothing) {
  ComPtr<IKSDocRefType5> type = Type(u"Uses");
  ASSERT_TRUE(type);
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, type->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  ComPtr<IUnknown> bound;
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
  ComPtr<IInternalKSObject2> object;
  ASSERT_EQ(S_OK, bound->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&object)));
  VariantValue on(true);
  ASSERT_EQ(S_OK, object->SetAttribute(1, 2, BStr(u"KSDocRefTypePropertySet._SETBYHAND"), on.Get())) << Text();
  ASSERT_EQ(0, Revoked());
  EXPECT_TRUE(FAILED(type->put_Name(BStr(u"Needs"))));
  EXPECT_NE(0, Revoked());
  EXPECT_EQ(u"Uses", Name(type.Get()));
  EXPECT_EQ(u"Uses", ClassName(type.Get()));
}

TEST_F(DocRefTypes, AllowedDocumentTypesAreSetAndCleared) {
  ComPtr<IKSDocRefType5> type = Type(u"Uses");
  ASSERT_TRUE(type);
  ComPtr<IKSObject> drawingObject = NewObject(u"KSDocumentType", u"Drawing");
  ASSERT_TRUE(drawingObject);
  ComPtr<IDispatch> drawing;
  ASSERT_EQ(S_OK, drawingObject->GetTypedObject(&drawing)) << Text();
  ASSERT_EQ(S_OK, type->putref_DestinationDocumentType(drawing.Get())) << Text();
  ASSERT_EQ(S_OK, type->putref_DestinationDocumentType(drawing.Get())) << Text();  // replaced, not added
  ComPtr<IDispatch> held, none;
  ASSERT_EQ(S_OK, type->get_DestinationDocumentType(&held)) << Text();
  ASSERT_TRUE(held);
  EXPECT_EQ(S_OK, type->get_SourceDocumentType(&none));
  EXPECT_FALSE(none);
  ASSERT_EQ(S_OK, type->putref_DestinationDocumentType(nullptr)) << Text();
  held.Reset();
  EXPECT_EQ(S_OK, type->get_DestinationDocumentType(&held));
  EXPECT_FALSE(held);
}

}  // namespace
