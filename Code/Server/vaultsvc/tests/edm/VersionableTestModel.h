// The fixture of the versionable part's tests: a vault with the document model's schema registered, two work
// areas below its root ("Design" and "Design\Review", hosted by a small work package of the tests), sections
// opened in any of its contexts (optionally in the user's own context below it), and documents whose versionable
// part is bound directly to their persistent object, owned by a small document of the tests.
#pragma once

#include "EdmModelRegistration.h"
#include "versionable/CKSVersionable.h"
#include "EdmTestModel.h"
#include "KsObjectId.h"
#include "KsVaultTest.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

// An interface ID only the test document answers: asked of its part, the document answers it.
inline constexpr IID kTestDocumentOnlyIid = {0x5E1D0C4A, 0x0B7C, 0x4C42, {0x9A, 0x11, 0x7E, 0x40, 0x2B, 0x5D, 0x61, 0x3F}};
// The class of the tests' work package, the host of every context below the root.
inline constexpr CLSID kTestWorkPackageClass = {0x5E1D0C4B, 0x0B7C, 0x4C42, {0x9A, 0x11, 0x7E, 0x40, 0x2B, 0x5D, 0x61, 0x40}};

// The document that owns a versionable part, as the vault server's document owns its parts.
class VersionableTestDocument final : public EdmTestModel {
 public:
  VersionableTestDocument() { EXPECT_EQ(S_OK, edm::CKSVersionable::Create(Error(), Self(), nullptr, 1, &part_)); }
  edm::CKSVersionable* Part() const { return part_; }
  IUnknown* Self() { return static_cast<IPersistKSObject*>(this); }

 protected:
  ~VersionableTestDocument() override {
    if (part_) part_->Destroy();
  }
  void* GetInterface(REFIID iid) override {
    if (iid == kTestDocumentOnlyIid) return Self();
    return EdmTestModel::GetInterface(iid);
  }

 private:
  edm::CKSVersionable* part_ = nullptr;
};

// A work package: the host of a context, bound to it by the object layer.
class VersionableTestWorkPackage final : public IDispatch, public IPersistKSContext {
 public:
  static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new VersionableTestWorkPackage();
    HRESULT hr = made->QueryInterface(iid, ppv);
    made->Release();
    return hr;
  }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
    } else if (iid == IID_IPersistKSContext) {
      *ppv = static_cast<IPersistKSContext*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT GetClassID(BSTR* text) override {
    *text = SysAllocString(CvGuidToString(kTestWorkPackageClass).c_str());
    return S_OK;
  }
  HRESULT InitializeContext(IKSContext* context) override {
    if (!context) return E_INVALIDARG;
    context_ = context;
    return S_OK;
  }
  HRESULT get_KSContext(IKSContext** context) override {
    if (!context) return E_INVALIDARG;
    *context = ComPtr<IKSContext>(context_).Detach();
    return S_OK;
  }
  HRESULT get_KSObject(IUnknown** object) override { return KsGetPersistentObjectOf(nullptr, context_.Get(), object); }

 private:
  VersionableTestWorkPackage() = default;
  virtual ~VersionableTestWorkPackage() = default;
  std::atomic<ULONG> refs_{1};
  ComPtr<IKSContext> context_;
};

class VersionableTest : public KsVaultTest {
 protected:
  void SetUp() override {
    KsVaultTest::SetUp();
    if (HasFatalFailure()) return;
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, KsTestRegisterTypeLibrary());
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&VersionableTestWorkPackage::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kTestWorkPackageClass, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie_));
    ASSERT_NO_FATAL_FAILURE(MakeMainOnce("versionable-model", [this] {
      ComPtr<IKSSection> section;
      ASSERT_EQ(S_OK, OpenSection(section)) << Text();
      ASSERT_NO_FATAL_FAILURE(EdmTestRegisterModel(section.Get()));
    }));
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    // The root is nobody's (the main area); every context below it is a work package's.
    ASSERT_EQ(S_OK, section->put_RootContextHostProgID(BStr(u"").Get())) << Text();
    ASSERT_EQ(S_OK, section->put_ContextHostProgID(BStr(CvGuidToString(kTestWorkPackageClass).c_str()).Get()))
        << Text();
    ComPtr<IKSContext> root, design, review;
    ASSERT_EQ(S_OK, section->get_Context(&root)) << Text();
    ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"design").Get(), 0, nullptr, &design)) << Text();
    ASSERT_EQ(S_OK, design->put_DisplayName(BStr(u"Design").Get())) << Text();
    ASSERT_EQ(S_OK, design->CreateSubContext(BStr(u"review").Get(), 0, nullptr, &review)) << Text();
    ASSERT_EQ(S_OK, review->put_DisplayName(BStr(u"Review").Get())) << Text();
    designId_ = IdOfContext(section.Get(), design.Get());
    reviewId_ = IdOfContext(section.Get(), review.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  void TearDown() override {
    if (cookie_) CoRevokeClassObject(cookie_);
    KsVaultTest::TearDown();
  }

  static std::string Text() { return WideToUtf8(KsTestThreadErrorText()); }
  static std::u16string Str(const BStr& text) { return std::u16string(text.View()); }

  static GUID IdOfContext(IKSSection* section, IKSContext* context) {
    BStr text;
    EXPECT_EQ(S_OK, context->get_ID(&text));
    GUID id{};
    EXPECT_EQ(S_OK, section->IdFromString(text.Get(), &id));
    return id;
  }
  static GUID IdOfObject(IUnknown* object) {
    ComPtr<IKSObject> face;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&face)));
    GUID id{};
    if (face) { EXPECT_EQ(S_OK, face->GetID(&id)); }
    return id;
  }
  // "\" and the 32 digits of id, as a context path names a context.
  static std::u16string Element(REFGUID id) {
    OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
    KsFormatObjectIdText(id, text);
    return u"\\" + std::u16string(text + 1);
  }

  // A section of the vault in the context contextId (the null ID: the root), in the user's own context below it
  // with user.
  ComPtr<IKSSection> SectionIn(REFGUID contextId, bool user) {
    ComPtr<IKSSection> root;
    EXPECT_EQ(S_OK, OpenSection(root)) << Text();
    ComPtr<IKSContext> context;
    if (contextId != GUID{}) {
      ComPtr<IKSContext> top;
      EXPECT_EQ(S_OK, root->get_Context(&top));
      EXPECT_EQ(S_OK, top->GetContextByID(BStr(CvGuidToString(contextId).c_str()).Get(), &context)) << Text();
    }
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), context.Get(), user ? 1 : 0, nullptr, 2, nullptr, &section))
        << Text();
    return section;
  }
  // A new document of the schema's document class in section, created with the object layer's flags (0x10:
  // revisable, below the root only).
  ComPtr<IKSObject> NewDocument(IKSSection* section, LONG flags = 0) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &cls)) << Text();
    ComPtr<IUnknown> classObject;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, cls.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    EXPECT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    GUID classId{};
    EXPECT_EQ(S_OK, classFace->GetID(&classId));
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended->CreateObjectEx(classId, flags, &object)) << Text();
    return object;
  }
  // A test document whose versionable part is bound to object in section.
  ComPtr<VersionableTestDocument> Bind(IKSSection* section, IKSObject* object) {
    ComPtr<VersionableTestDocument> document;
    document.Attach(new VersionableTestDocument());
    EXPECT_EQ(S_OK, document->Part()->InitializeObject(section, object)) << Text();
    return document;
  }
  // A new document in section with its part.
  ComPtr<VersionableTestDocument> NewBoundDocument(IKSSection* section) {
    ComPtr<IKSObject> object = NewDocument(section);
    return object ? Bind(section, object.Get()) : ComPtr<VersionableTestDocument>();
  }

  DWORD cookie_ = 0;
  GUID designId_{};
  GUID reviewId_{};
};
