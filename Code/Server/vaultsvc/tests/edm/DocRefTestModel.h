// The fixture of the reference tests: the document model's vault (DocumentTestModel.h) with the wrappers of
// documents, document types, reference types and references registered, so that the object layer hands out
// stored objects as the vault server's classes, and helpers that make reference types and documents.
#pragma once

#include "reference/CKSDocRef.h"
#include "reference/CKSDocRefType.h"
#include "document/CKSDocument.h"
#include "doctype/CKSDocumentType.h"
#include "DocumentTestModel.h"
#include "EdmTestClassObjects.h"
#include "edm/KsEdmCodes.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsReference.h>

#include <vector>

class DocRefModelTest : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    RegisterWrappers();
    // The root context is nobody's: the main area, where references are made.
    ASSERT_EQ(S_OK, section_->put_RootContextHostProgID(BStr(u"").Get())) << Text();
  }
  void TearDown() override {
    RevokeWrappers();
    DocumentModelTest::TearDown();
  }
  void RegisterWrappers() {
    Register(&edm::CKSDocRefType::CreateClassInstance, kKsDocRefTypeClassId);
    Register(&edm::CKSDocRef::CreateClassInstance, kKsDocRefClassId);
    Register(&edm::CKSDocument::CreateClassInstance, kKsDocumentClassId);
    Register(&edm::CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
  }
  void RevokeWrappers() {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) { EdmTestServeClass(create, clsid, cookies_); }

  ComPtr<IKSObject> MetaStoreObject() {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, metaStore->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)));
    return object;
  }
  // A new reference type below the environment, as the environment makes it: set up, then linked; with a kind
  // other than 0 given through the model's own kind setter.
  HRESULT NewType(const char16_t* name, ComPtr<IKSDocRefType5>& type, LONG kind = 0) {
    ComPtr<IKSObject> object = NewObject(u"KSDocRefType", nullptr);
    ComPtr<IKSObject> environment = MetaStoreObject();
    if (!object || !environment) return E_UNEXPECTED;
    CKSError creator;
    ComPtr<IKSDocRefType> made;
    HRESULT hr = edm::CKSDocRefType::CreateNew(creator, nullptr, object.Get(), environment.Get(), name, &made);
    if (FAILED(hr)) return hr;
    hr = environment->AddRelation(nullptr, object.Get(), kKsDocRefTypesLink, 1);
    if (FAILED(hr)) return hr;
    if (kind) hr = static_cast<edm::CKSDocRefType*>(made.Get())->SetTypeOfDocRefType(kind);
    if (FAILED(hr)) return hr;
    return made->QueryInterface(IID_IKSDocRefType5, reinterpret_cast<void**>(&type));
  }
  ComPtr<IKSDocRefType5> Type(const char16_t* name, LONG kind = 0) {
    ComPtr<IKSDocRefType5> type;
    EXPECT_EQ(S_OK, NewType(name, type, kind)) << Text();
    return type;
  }
  // A document filed in the root folder, as its model object.
  ComPtr<IKSDocument> Doc(const char16_t* name) {
    ComPtr<IKSObject> object = DocumentIn(rootFolder_.Get(), name);
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text();
    return document;
  }
  static VariantValue AsVariant(IUnknown* object) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_UNKNOWN;
    value.punkVal = object;
    object->AddRef();
    VariantValue held;
    held.Attach(&value);
    return held;
  }
  static HRESULT Link(IKSDocument* from, IKSDocument* to, IKSDocRefType5* type, IKSDocRef** made = nullptr) {
    VariantValue destination = AsVariant(to);
    ComPtr<IDispatch> reference;
    HRESULT hr = from->NewDocRef(destination.Get(), type, &reference);
    if (SUCCEEDED(hr) && made) {
      hr = reference->QueryInterface(IID_IKSDocRef, reinterpret_cast<void**>(made));
    }
    return hr;
  }
  static std::u16string IdOf(IKSDocument* document) {
    BStr id;
    EXPECT_EQ(S_OK, document->get_ID(&id));
    return Str(id);
  }
  // The display names of a listing's items, in its order.
  static std::vector<std::u16string> Names(IDispatch* view) {
    std::vector<std::u16string> names;
    ComPtr<IKSTableViewCollectionBase> base;
    EXPECT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&base)));
    if (!base) return names;
    LONG count = 0;
    EXPECT_EQ(S_OK, base->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
      VariantValue index(i);
      VariantValue item;
      EXPECT_EQ(S_OK, base->Item(index.Get(), item.Ptr())) << Text();
      ComPtr<IKSObject> object;
      if (item.Type() == VT_DISPATCH && item.Get().pdispVal) {
        ComPtr<IPersistKSObject> persist;
        ComPtr<IUnknown> bound;
        if (SUCCEEDED(item.Get().pdispVal->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist))) &&
            SUCCEEDED(persist->GetPersistentObject(&bound))) {
          bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
        }
      }
      names.push_back(object ? DisplayName(object.Get()) : u"?");
    }
    return names;
  }
  // The revocation mark of the section's transaction.
  LONG Revoked() {
    ComPtr<IKSInternalSection> internal;
    EXPECT_EQ(S_OK, section_->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal)));
    LONG revoked = -1;
    if (internal) { EXPECT_EQ(S_OK, internal->get_TransactionRevoked(&revoked)); }
    return revoked;
  }

  std::vector<DWORD> cookies_;
};
