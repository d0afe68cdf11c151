// The fixture of the revision tests: the versionable tests' vault (work areas "Design" and "Design\Review"), a
// document type over the schema's document class whose numbering settings a test sets, and documents that own a
// versionable part and the fixed workflow part over it, as the vault server's document does.
#pragma once

#include "workflow/CKSDocumentWorkFlow.h"
#include "KsModelIds.h"
#include "VersionableTestModel.h"

#include <Com/VariantValue.h>

// A document with its versionable part and the workflow part that records its revision steps.
class RevisionTestDocument final : public EdmTestModel {
 public:
  RevisionTestDocument() {
    EXPECT_EQ(S_OK, edm::CKSVersionable::Create(Error(), Self(), nullptr, 1, &versionable_));
    EXPECT_EQ(S_OK, edm::CKSDocumentWorkFlow::Create(Error(), Self(), nullptr, versionable_, &workflow_));
    versionable_->SetDocumentWorkflow(workflow_);
  }
  edm::CKSVersionable* Part() const { return versionable_; }
  edm::CKSDocumentWorkFlow* Workflow() const { return workflow_; }
  HRESULT Bind(IKSSection* section, IKSObject* object) {
    HRESULT hr = versionable_->InitializeObject(section, object);
    return FAILED(hr) ? hr : workflow_->InitializeObject(section, object);
  }
  IUnknown* Self() { return static_cast<IPersistKSObject*>(this); }

 protected:
  ~RevisionTestDocument() override {
    if (workflow_) workflow_->Destroy();
    if (versionable_) versionable_->Destroy();
  }

 private:
  edm::CKSVersionable* versionable_ = nullptr;
  edm::CKSDocumentWorkFlow* workflow_ = nullptr;
};

class RevisionTest : public VersionableTest {
 protected:
  // The revisable flag of new objects: only revisable objects get revisions.
  static constexpr LONG kRevisable = 0x10;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(VersionableTest::SetUp());
    ComPtr<IKSSection> section = SectionIn(GUID{}, false);
    ASSERT_NO_FATAL_FAILURE(MakeType(section.Get()));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  void MakeType(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
    ComPtr<IKSClass> typeClass, documentClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocumentType").Get(), &typeClass)) << Text();
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass)) << Text();
    ComPtr<IUnknown> typeClassObject, documentClassObject;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, typeClass.Get(), &typeClassObject));
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, documentClass.Get(), &documentClassObject));
    ComPtr<IKSObject> documentClassFace;
    ASSERT_EQ(S_OK, documentClassObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&documentClassFace)));
    ComPtr<IKSExtendedSection> extended;
    ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> type;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(IdOfObject(typeClassObject.Get()), 0, &type)) << Text();
    ASSERT_EQ(S_OK, type->AddRelation(nullptr, documentClassFace.Get(), kKsDocumentClassLink, 1)) << Text();
    typeId_ = IdOfObject(type.Get());
  }
  // Writes the document type's setting ("_VNSYSTEM" ...) in a committed section of its own.
  void SetTypeSetting(const char16_t* name, const VariantValue& value) {
    ComPtr<IKSSection> section = SectionIn(GUID{}, false);
    ComPtr<IKSObject> type;
    ASSERT_EQ(S_OK, section->OpenObject(typeId_, &type)) << Text();
    ComPtr<IKSExtendedObject> values;
    ASSERT_EQ(S_OK, type->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&values)));
    ASSERT_EQ(S_OK, values->SetAttribute(1, 2, BStr(u"KSDocumentTypePropertySet." + std::u16string(name)).Get(),
                                         value.Get()))
        << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // A structured numbering: base letters (kind 2), first level numbers (kind 3), deeper numbers from 0 (kind 4).
  void StructuredNumbering(LONG system, LONG moment) {
    SetTypeSetting(u"_VNSYSTEM", VariantValue(system));
    SetTypeSetting(u"_VNMOMENT", VariantValue(moment));
    SetTypeSetting(u"_VNNUMBERING_BASE", VariantValue(LONG{2}));
    SetTypeSetting(u"_VNNUMBERING_1ST", VariantValue(LONG{3}));
    SetTypeSetting(u"_VNNUMBERING_SUBS", VariantValue(LONG{4}));
    SetTypeSetting(u"_VERSIONSEPARATOR", VariantValue(u"."));
  }

  ComPtr<RevisionTestDocument> BindRevision(IKSSection* section, IKSObject* object) {
    ComPtr<RevisionTestDocument> document;
    document.Attach(new RevisionTestDocument());
    EXPECT_EQ(S_OK, document->Bind(section, object)) << Text();
    return document;
  }
  ComPtr<RevisionTestDocument> Open(IKSSection* section, REFGUID id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    return object ? BindRevision(section, object.Get()) : ComPtr<RevisionTestDocument>();
  }
  // A new revisable document made in the caller's own user context below "Design", released into "Design" with
  // the type's initial number (state 1024), committed. Its ID.
  GUID ReleasedDocument() {
    ComPtr<IKSSection> section = SectionIn(designId_, true);
    ComPtr<IKSObject> object = NewDocument(section.Get(), kRevisable);
    EXPECT_TRUE(object);
    if (!object) return GUID{};
    ComPtr<RevisionTestDocument> document = BindRevision(section.Get(), object.Get());
    ComPtr<IUnknown> type;
    EXPECT_EQ(S_OK, document->Part()->GetDocumentType(&type)) << Text();
    EXPECT_EQ(S_OK, document->Part()->InitializeNewVersioning(type.Get(), 1024, 1)) << Text();
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    return IdOfObject(object.Get());
  }
  static std::u16string Read(HRESULT (edm::CKSVersionable::*getter)(BSTR*), edm::CKSVersionable* part) {
    BStr text;
    EXPECT_EQ(S_OK, (part->*getter)(&text)) << Text();
    return Str(text);
  }
  static bool Flag(HRESULT (edm::CKSVersionable::*getter)(VARIANT_BOOL*), edm::CKSVersionable* part) {
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ(S_OK, (part->*getter)(&value)) << Text();
    return value != VARIANT_FALSE;
  }
  static bool Revoked(IKSSection* section) {
    ComPtr<IKSCooperatingSection> cooperating;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSCooperatingSection, reinterpret_cast<void**>(&cooperating)));
    LONG revoked = 0;
    EXPECT_EQ(S_OK, cooperating->get_TransactionRevoked(&revoked));
    return revoked != 0;
  }

  GUID typeId_{};
};
