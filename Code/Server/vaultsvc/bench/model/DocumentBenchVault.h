// The vault the document-model benchmarks run on: the document tests' vault (the real object layer and engine on
// a temporary state root of its own, the document model's schema registered), the model's classes handed out by
// the object layer, a document type "Drawing" of the document class, and a property set "Plans" of ten text
// properties. Work goes on in a section of the caller's own context, where documents are made.
#pragma once

#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "doctype/CKSDocumentType.h"
#include "folder/CKSFolder.h"
#include "DocumentTestModel.h"
#include "KsProductRoot.h"
#include "workflow/KsWorkflowClasses.h"

#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>

#include <stdexcept>
#include <string>
#include <vector>

class DocumentBenchVault : public DocumentModelTest {
 public:
  static constexpr int kProperties = 10;
  static constexpr LONG kTextType = 1;  // the schema's type code of text properties

  DocumentBenchVault() {
    SetUp();
    if (HasFatalFailure()) throw std::runtime_error("the vault could not be set up");
    // An installed product has its settings keys; without them every setting read would look for them again
    // (an absent key is not kept as an answer), a cost no installed vault pays.
    for (const char16_t* subkey : {u"\\OML", u"\\Server"}) {
      HKEY key = nullptr;
      Check(KsCreateProductKey(subkey, KEY_ALL_ACCESS, &key), "settings key");
      RegCloseKey(key);
    }
    Register(&edm::CKSDocument::CreateClassInstance, kKsDocumentClassId);
    Register(&edm::CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
    Register(&CKSDocumentRepository::CreateInstance, CLSID_KSDocumentRepository);
    edm::KsRegisterWorkflowClasses(cookies_);
    MakeTypeAndProperties();
    Continue();
  }
  ~DocumentBenchVault() override {
    Forget();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    TearDown();
  }
  void TestBody() override {}

  static void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed: " + Text());
  }
  static std::u16string PropertyName(int i) { return u"Field" + std::u16string(1, static_cast<char16_t>(u'0' + i)); }
  static std::u16string PropertyValue(int document, int i) {
    std::string text = "value " + std::to_string(i) + " of document " + std::to_string(document);
    return std::u16string(text.begin(), text.end());
  }

  // Commits the work so far and goes on in a new section of the caller's own context.
  void Continue() {
    Finish();
    Reopen();
  }
  // Commits the work so far: the section ends, and the store's commit (the content flushed to the disk with it)
  // is made then; the section's Commit alone only asks for it. Nothing of the section may be held.
  void Finish() {
    Forget();
    EndSection();
    if (HasFatalFailure()) throw std::runtime_error("the section did not end");
  }
  // Goes on in a new section of the caller's own context, after Finish.
  void Reopen() {
    OpenInUserContext();
    if (HasFatalFailure()) throw std::runtime_error("no section");
    ComPtr<IKSObject> type;
    Check(section_->OpenObject(typeId_, &type), "type");
    Check(type->GetTypedObject(&typeModel_), "type model");
    ComPtr<IKSMetaStore> metaStore;
    Check(section_->get_MetaStore(&metaStore), "meta store");
    Check(metaStore->GetClass(BStr(u"KSDocument"), &documentClass_), "document class");
    Check(section_->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal_)), "internal section");
    // Held as the server's document repository holds its section (a strong connection while in use), so that the
    // section keeps its objects for the unit of work as it does for the server's clients.
    Check(section_->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection_)), "connection");
    connection_->AddConnection(EXTCONN_STRONG, 0);
  }
  // Asks the section to commit when it ends (Finish ends it).
  void Commit() { Check(section_->Commit(), "commit"); }

  // A new folder under the root folder (the model's folder and its object).
  ComPtr<IKSObject> NewFolderObject(const std::u16string& name) {
    ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), name.c_str());
    if (!folder) throw std::runtime_error("folder");
    return folder;
  }
  static ComPtr<IKSFolder> ModelFolder(IKSObject* object) {
    ComPtr<IKSFolder> folder;
    Check(edm::CKSFolder::WrapObject(nullptr, object, &folder), "folder wrapper");
    return folder;
  }
  // A new object of the schema's class className in the vault's section.
  ComPtr<IKSObject> NewModelObject(const char16_t* className) {
    ComPtr<IKSObject> object = NewObject(className, nullptr);
    if (!object) throw std::runtime_error("object");
    return object;
  }
  // The folders handed out as the model's folders (a document's folder is where its workflow's interlocks are).
  void RegisterFolders() {
    if (!foldersRegistered_) Register(&edm::CKSFolder::CreateClassInstance, kKsFolderClassId);
    foldersRegistered_ = true;
  }
  // The temporary state root the vault lives in (files of the benchmarks' own go there too).
  const std::string& Root() const { return StateRoot(); }
  IKSSection* Section() const { return section_.Get(); }
  IDispatch* DocumentType() const { return typeModel_.Get(); }
  IDispatch* DocumentClass() const { return documentClass_.Get(); }
  IKSInternalSection* Internal() const { return internal_.Get(); }

  static ComPtr<IKSObject> PersistentOf(IUnknown* model) {
    ComPtr<IPersistKSObject> persist;
    Check(model->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)), "persist");
    ComPtr<IUnknown> bound;
    Check(persist->GetPersistentObject(&bound), "persistent object");
    ComPtr<IKSObject> object;
    Check(bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)), "object");
    return object;
  }

 private:
  // The type "Drawing" and the set "Plans", in the first section: nothing of it is held afterwards, so that the
  // section ends with the next one's start.
  void MakeTypeAndProperties() {
    ComPtr<IKSMetaStore> metaStore;
    Check(section_->get_MetaStore(&metaStore), "meta store");
    Check(metaStore->GetClass(BStr(u"KSDocument"), &documentClass_), "document class");
    ComPtr<IKSObject> type = NewObject(u"KSDocumentType", u"Drawing");
    if (!type) throw std::runtime_error("document type");
    Check(type->AddRelation(nullptr, PersistentOf(documentClass_.Get()).Get(), kKsDocumentClassLink, 1), "type class");
    Check(type->GetID(&typeId_), "type id");
    ComPtr<IKSPropertySet> plans;
    Check(metaStore->AddPropertySet(BStr(u"Plans"), &plans), "property set");
    ComPtr<IKSPropertySet2> typed;
    Check(plans->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed)), "property set 2");
    for (int i = 0; i < kProperties; ++i) {
      ComPtr<DKSPropertyDef2> def;
      Check(typed->CreatePropertyDefOfType(BStr(PropertyName(i).c_str()), 2, kTextType, &def), "definition");
    }
    documentClass_.Reset();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) {
    ComPtr<IUnknown> factory;
    Check(CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)), "factory");
    DWORD cookie = 0;
    Check(CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), "register");
    cookies_.push_back(cookie);
  }
  void Forget() {
    if (connection_) connection_->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    connection_.Reset();
    typeModel_.Reset();
    documentClass_.Reset();
    internal_.Reset();
  }

  std::vector<DWORD> cookies_;
  bool foldersRegistered_ = false;
  GUID typeId_{};
  ComPtr<IDispatch> typeModel_;
  ComPtr<IKSClass> documentClass_;
  ComPtr<IKSInternalSection> internal_;
  ComPtr<IExternalConnection> connection_;
};
