// The document's typed properties on a vault with the document model's schema: global IDs, the Anvil ID and URL
// kept in two parts, dates, lock ID and viewer data, the cached redline mark, whole property sets saved and
// refused, and what the stream rights of a hybrid part and of another account allow.
#include "AccountsTestSupport.h"
#include "document/CKSDocument.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"
#include "document/KsAnvilIdSplit.h"
#include "edm/KsEdmCodes.h"
#include "KsProductRoot.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>

#include <string>

namespace {

using edm::CKSDocument;

class DocumentProperties : public DocumentModelTest {
 protected:
  void SetUp() override {
    DocumentModelTest::SetUp();
    if (HasFatalFailure()) return;
    edm::KsRereadAnvilIdSplitPosition();  // this state root's value, not another test's
    object_ = DocumentIn(rootFolder_.Get(), u"Spec");
    ASSERT_TRUE(object_);
    ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object_.Get(), &document_)) << Text();
  }
  void TearDown() override {
    document_.Reset();
    object_.Reset();
    DocumentModelTest::TearDown();
    edm::KsRereadAnvilIdSplitPosition();
  }
  VariantValue Stored(const char16_t* path) {
    ComPtr<IKSExtendedObject> extended;
    EXPECT_EQ(S_OK, object_->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    VariantValue value;
    EXPECT_EQ(S_OK, extended->GetAttribute(BStr(path), value.Ptr())) << Text();
    return value;
  }
  std::u16string StoredText(const char16_t* path) {
    VariantValue value = Stored(path);
    return value.Type() == VT_BSTR && value.Get().bstrVal ? std::u16string(value.Get().bstrVal) : u"";
  }
  void SetSplit(DWORD value) {
    HKEY key = nullptr;
    const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Server";
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, u"SplitAnvilID@", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
    RegCloseKey(key);
    edm::KsRereadAnvilIdSplitPosition();
  }

  ComPtr<IKSObject> object_;
  ComPtr<IKSDocument> document_;
};

TEST_F(DocumentProperties, TheGlobalIdIsTheOwnIdUntilCreatedAndNeverChangesAfterwards) {
  BStr own, global;
  ASSERT_EQ(S_OK, document_->get_ID(&own)) << Text();
  ASSERT_EQ(S_OK, document_->get_GlobalID(&global)) << Text();
  EXPECT_EQ(Str(own), Str(global));
  EXPECT_EQ(VT_NULL, Stored(u"KSDocumentPropertySet._GLOBALID").Type());
  BStr created;
  ASSERT_EQ(S_OK, document_->CreateGlobalID(&created)) << Text();
  EXPECT_EQ(Str(own), Str(created));
  EXPECT_EQ(Str(own), StoredText(u"KSDocumentPropertySet._GLOBALID"));
  BStr again;
  EXPECT_EQ(KSEDM_E_GLOBALIDALREADYCREATED, document_->CreateGlobalID(&again));
  EXPECT_EQ(KSEDM_E_GLOBALIDALREADYCREATED, document_->put_GlobalID(BStr(u"{another}")));
  EXPECT_EQ(E_POINTER, document_->get_GlobalID(nullptr));

  ComPtr<IKSDocument> other;
  ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, DocumentIn(rootFolder_.Get(), u"B").Get(), &other));
  ASSERT_EQ(S_OK, other->put_GlobalID(BStr(u"{imported}"))) << Text();
  BStr read;
  EXPECT_EQ(S_OK, other->get_GlobalID(&read));
  EXPECT_EQ(u"{imported}", Str(read));
}

TEST_F(DocumentProperties, TheAnvilIdIsSplitAtItsPositionAndReadBackWhole) {
  struct Case {
    size_t length;
    HRESULT hr;
    size_t first;
  } cases[] = {{300, E_INVALIDARG, 0}, {256, E_INVALIDARG, 0}, {255, S_OK, 106}, {150, S_OK, 106},
               {106, S_OK, 106},       {50, S_OK, 50},         {0, S_OK, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::u16string id;
    for (size_t i = 0; i < c.length; ++i) id += static_cast<char16_t>(u'a' + i % 26);
    ASSERT_EQ(c.hr, document_->put_AnvilID(BStr(id.c_str()))) << Text();
    if (FAILED(c.hr)) continue;
    EXPECT_EQ(id.substr(0, c.first), StoredText(u"KSDocumentPropertySet._ANVIL_ID1"));
    EXPECT_EQ(id.substr(c.first), StoredText(u"KSDocumentPropertySet._ANVIL_ID2"));
    BStr read;
    ASSERT_EQ(S_OK, document_->get_AnvilID(&read)) << Text();
    EXPECT_EQ(id, Str(read));
  }
}

TEST_F(DocumentProperties, TheSplitPositionComesFromTheServerKeyWithinItsLimit) {
  const std::u16string id(150, u'x');
  for (DWORD split : {300u, 256u, 20u}) {
    SCOPED_TRACE(split);
    ASSERT_NO_FATAL_FAILURE(SetSplit(split));
    ASSERT_EQ(S_OK, document_->put_AnvilID(BStr(id.c_str()))) << Text();
    EXPECT_EQ(split >= 256 ? 106u : split, StoredText(u"KSDocumentPropertySet._ANVIL_ID1").size());
  }
}

TEST_F(DocumentProperties, TheAnvilUrlPartsAreCheckedTogether) {
  const std::u16string part(255, u'u');
  struct Case {
    std::u16string first, second;
    HRESULT hr;
  } cases[] = {{u"", u"x", E_INVALIDARG},
               {part + u"u", u"", E_INVALIDARG},
               {part, part + u"u", E_INVALIDARG},
               {part, part, S_OK},
               {u"http://host/", u"doc?id=1", S_OK},
               {u"", u"", S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.size() * 1000 + c.second.size());
    ASSERT_EQ(c.hr, document_->ChangeAnvilURL(BStr(c.first.c_str()), BStr(c.second.c_str()))) << Text();
    if (FAILED(c.hr)) continue;
    BStr url;
    ASSERT_EQ(S_OK, document_->get_AnvilURL(&url)) << Text();
    EXPECT_EQ(c.first + c.second, Str(url));
  }
}

TEST_F(DocumentProperties, DatesLockAndViewerDataReadBackAsWritten) {
  DATE date = 1;
  EXPECT_EQ(S_OK, document_->get_ThumbnailUpdated(&date));
  EXPECT_EQ(0.0, date);
  EXPECT_EQ(E_INVALIDARG, document_->put_ThumbnailUpdated(0.0));
  EXPECT_EQ(E_INVALIDARG, document_->get_ThumbnailUpdated(nullptr));
  EXPECT_EQ(S_OK, document_->put_ThumbnailUpdated(45000.25)) << Text();
  EXPECT_EQ(S_OK, document_->get_ThumbnailUpdated(&date));
  EXPECT_EQ(45000.25, date);
  EXPECT_EQ(S_OK, document_->put_RenditionUpdated(45001.5)) << Text();
  EXPECT_EQ(S_OK, document_->get_RenditionUpdated(&date));
  EXPECT_EQ(45001.5, date);
  EXPECT_EQ(S_OK, document_->put_RenditionRedlinesUpdated(45002.5)) << Text();
  EXPECT_EQ(S_OK, document_->get_RenditionRedlinesUpdated(&date));
  EXPECT_EQ(45002.5, date);

  BStr text;
  EXPECT_EQ(S_OK, document_->get_LockID(&text));
  EXPECT_EQ(u"", Str(text));
  EXPECT_EQ(S_OK, document_->put_LockID(BStr(u"SESSION-1"))) << Text();
  EXPECT_EQ(S_OK, document_->get_LockID(&text));
  EXPECT_EQ(u"SESSION-1", Str(text));
  EXPECT_EQ(S_OK, document_->put_LockID(nullptr)) << Text();
  EXPECT_EQ(S_OK, document_->get_LockID(&text));
  EXPECT_EQ(u"", Str(text));

  EXPECT_EQ(E_INVALIDARG, document_->put_ViewerData(nullptr));
  EXPECT_EQ(S_OK, document_->put_ViewerData(BStr(u"zoom=2"))) << Text();
  EXPECT_EQ(S_OK, document_->get_ViewerData(&text)) << Text();
  EXPECT_EQ(u"zoom=2", Str(text));
}

TEST_F(DocumentProperties, RedlineDataIsMeasuredAndCachedOnlyWhenAskedTo) {
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_EQ(S_OK, document_->get_HasRedlineData(VARIANT_FALSE, &has)) << Text();
  EXPECT_EQ(VARIANT_FALSE, has);
  EXPECT_EQ(VT_NULL, Stored(u"KSDocumentPropertySet._HAS_REDLINES").Type());
  ASSERT_EQ(S_OK, document_->get_HasRedlineData(VARIANT_TRUE, &has)) << Text();
  EXPECT_EQ(VARIANT_FALSE, has);
  EXPECT_EQ(VT_BOOL, Stored(u"KSDocumentPropertySet._HAS_REDLINES").Type());
  EXPECT_EQ(E_POINTER, document_->get_HasRedlineData(VARIANT_TRUE, nullptr));
}

TEST_F(DocumentProperties, AHybridPartHasNoRedlinesToViewOrEdit) {
  ComPtr<IKSExtendedObject> extended;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
  VariantValue kind;
  kind.Ptr()->vt = VT_I4;
  kind.Ptr()->lVal = 2;
  ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(u"KSDocumentPropertySet._ISHYBRID"), kind.Get())) << Text();
  for (auto getter : {&IKSDocument::get_CanViewRedlines, &IKSDocument::get_CanEditRedlines,
                      &IKSDocument::get_CanViewRenditionRedlines, &IKSDocument::get_CanEditRenditionRedlines}) {
    VARIANT_BOOL can = VARIANT_TRUE;
    EXPECT_EQ(S_OK, (document_.Get()->*getter)(&can)) << Text();
    EXPECT_EQ(VARIANT_FALSE, can);
  }
  VARIANT_BOOL can = VARIANT_FALSE;
  EXPECT_EQ(S_OK, document_->get_CanViewContent(&can)) << Text();
  EXPECT_EQ(VARIANT_TRUE, can);
}

TEST_F(DocumentProperties, APropertySetSavedIsStoredAndARefusedNameStoresNothing) {
  ComPtr<IDispatch> loaded;
  ASSERT_EQ(S_OK, document_->LoadProperties(BStr(u"KSDocumentPropertySet"), &loaded)) << Text();
  ComPtr<DKSPropertyCollection> values;
  ASSERT_EQ(S_OK, loaded->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(&values)));
  VariantValue key;
  key.Ptr()->vt = VT_BSTR;
  key.Ptr()->bstrVal = SysAllocString(u"_ANVIL_URL1");
  ComPtr<DKSProperty> property;
  ASSERT_EQ(S_OK, values->get_Item(key.Get(), &property)) << Text();
  VariantValue url;
  url.Ptr()->vt = VT_BSTR;
  url.Ptr()->bstrVal = SysAllocString(u"http://saved/");
  ASSERT_EQ(S_OK, property->put_Value(url.Get())) << Text();
  EXPECT_EQ(u"", StoredText(u"KSDocumentPropertySet._ANVIL_URL1"));  // held by the collection until saved
  ASSERT_EQ(S_OK, document_->SaveProperties(loaded.Get())) << Text();
  EXPECT_EQ(u"http://saved/", StoredText(u"KSDocumentPropertySet._ANVIL_URL1"));
  EXPECT_EQ(E_INVALIDARG, document_->SaveProperties(nullptr));

  // A display name taken in the folder is refused as a rename is.
  DocumentIn(rootFolder_.Get(), u"Taken");
  ComPtr<IDispatch> common;
  ASSERT_EQ(S_OK, document_->LoadProperties(BStr(u"CommonPropertySet"), &common)) << Text();
  ComPtr<DKSPropertyCollection> names;
  ASSERT_EQ(S_OK, common->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(&names)));
  key = VariantValue();
  key.Ptr()->vt = VT_BSTR;
  key.Ptr()->bstrVal = SysAllocString(u"_DISPLAYNAME");
  ComPtr<DKSProperty> name;
  ASSERT_EQ(S_OK, names->get_Item(key.Get(), &name)) << Text();
  VariantValue taken;
  taken.Ptr()->vt = VT_BSTR;
  taken.Ptr()->bstrVal = SysAllocString(u"Taken");
  HRESULT hr = name->put_Value(taken.Get());
  if (SUCCEEDED(hr)) {
    EXPECT_TRUE(FAILED(document_->SaveProperties(common.Get())));
  }
  EXPECT_EQ(u"Spec", DisplayName(object_.Get()));
  // A free name is saved.
  ASSERT_EQ(S_OK, document_->LoadProperties(BStr(u"CommonPropertySet"), &common)) << Text();
  common->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(names.ReleaseAndGetAddressOf()));
  ASSERT_EQ(S_OK, names->get_Item(key.Get(), name.ReleaseAndGetAddressOf())) << Text();
  VariantValue free;
  free.Ptr()->vt = VT_BSTR;
  free.Ptr()->bstrVal = SysAllocString(u"Free");
  ASSERT_EQ(S_OK, name->put_Value(free.Get())) << Text();
  ASSERT_EQ(S_OK, document_->SaveProperties(common.Get())) << Text();
  EXPECT_EQ(u"Free", DisplayName(object_.Get()));
}

TEST_F(DocumentProperties, ASaveRefusedAfterAnEarlierValueWasWrittenRevokesTheTransaction) {
  GUID id{};
  ASSERT_EQ(S_OK, object_->GetID(&id));
  BStr internalName;
  ASSERT_EQ(S_OK, object_->GetInternalName(&internalName));
  DocumentIn(rootFolder_.Get(), u"Taken");
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  document_.Reset();
  object_.Reset();
  rootFolder_.Reset();
  extended_.Reset();
  section_.Reset();  // committed when the section ends
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(S_OK, section_->OpenObject(id, &object_)) << Text();
  ASSERT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object_.Get(), &document_)) << Text();
  ComPtr<IDispatch> common;
  ASSERT_EQ(S_OK, document_->LoadProperties(BStr(u"CommonPropertySet"), &common)) << Text();
  ComPtr<DKSPropertyCollection> names;
  ASSERT_EQ(S_OK, common->QueryInterface(IID_DKSPropertyCollection, reinterpret_cast<void**>(&names)));
  // The internal name comes first in the set, the display name after it.
  for (auto [key, text] : {std::pair{u"_INTERNALNAME", u"Document_New"}, std::pair{u"_DISPLAYNAME", u"Taken"}}) {
    VariantValue name;
    name.Ptr()->vt = VT_BSTR;
    name.Ptr()->bstrVal = SysAllocString(key);
    ComPtr<DKSProperty> property;
    ASSERT_EQ(S_OK, names->get_Item(name.Get(), &property)) << Text();
    VariantValue value;
    value.Ptr()->vt = VT_BSTR;
    value.Ptr()->bstrVal = SysAllocString(text);
    ASSERT_EQ(S_OK, property->put_Value(value.Get())) << Text();
  }
  EXPECT_TRUE(FAILED(document_->SaveProperties(common.Get())));
  EXPECT_NE(S_OK, section_->Commit());
  common.Reset();
  names.Reset();
  document_.Reset();
  object_.Reset();
  rootFolder_.Reset();
  extended_.Reset();
  section_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(S_OK, section_->OpenObject(id, &object_)) << Text();
  BStr stored;
  ASSERT_EQ(S_OK, object_->GetInternalName(&stored));
  EXPECT_EQ(Str(internalName), Str(stored));
  EXPECT_EQ(u"Spec", DisplayName(object_.Get()));
}

// ---- Another account's rights

class DocumentRights : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    ComPtr<IKSObject> spec = DocumentIn(rootFolder_.Get(), u"Spec");
    ASSERT_EQ(S_OK, spec->GetID(&specId_));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    // Alice may do everything, bob may only view.
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})"));
    for (IKSObject* object : {root.Get(), rootFolder_.Get(), spec.Get()}) {
      ComPtr<IKSObjectSecurity> security;
      ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSObjectSecurity, reinterpret_cast<void**>(&security)));
      ASSERT_EQ(S_OK, security->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
    }
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    spec.Reset();
    metaStore.Reset();
    switches.Reset();
    root.Reset();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }
  void TearDown() override {
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    DocumentModelTest::TearDown();
  }
  // The document as uid sees it in a section of uid's own, its workflow giving uid the to-do.
  struct Seen {
    ComPtr<IKSSection> section;
    ComPtr<IKSDocument> document;
  };
  Seen As(uid_t uid) {
    Seen seen;
    EXPECT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &seen.section);
    })) << Text();
    if (!seen.section) return seen;
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, seen.section->OpenObject(specId_, &object)) << Text();
    if (!object) return seen;
    BStr user;
    seen.section->get_User(&user);
    ComPtr<IKSExtendedObject> extended;
    object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended));
    VariantValue status, person;
    status.Ptr()->vt = VT_I4;
    status.Ptr()->lVal = 16;
    person.Ptr()->vt = VT_BSTR;
    person.Ptr()->bstrVal = SysAllocString(user.Get() ? user.Get() : u"");
    // Written privileged-free only where the account may edit; the check below must not depend on it.
    extended->SetAttribute(0, 4, BStr(u"KSDocumentWorkFlowPropertySet._STATUS"), status.Get());
    extended->SetAttribute(0, 2, BStr(u"KSDocumentWorkFlowPropertySet._TODOPERSON"), person.Get());
    EXPECT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object.Get(), &seen.document)) << Text();
    return seen;
  }

  GUID specId_{};
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
};

TEST_F(DocumentRights, AnAccountThatMayOnlyViewReadsButChangesNoContent) {
  Seen alice = As(kTestAlice);
  ASSERT_TRUE(alice.document);
  LONG rights = 0;
  ASSERT_EQ(S_OK, alice.document->get_AccessRights(&rights)) << Text();
  EXPECT_TRUE(rights & 0x4000);
  VARIANT_BOOL can = VARIANT_FALSE;
  ASSERT_EQ(S_OK, alice.document->get_CanEditContent(&can)) << Text();
  EXPECT_EQ(VARIANT_TRUE, can);
  ComPtr<IUnknown> content, stream;
  ASSERT_EQ(S_OK, alice.document->get_ContentStorage(&content)) << Text();
  ASSERT_EQ(S_OK, alice.document->GetStream(content.Get(), 2, &stream)) << Text();
  stream.Reset();
  alice = Seen();

  Seen bob = As(kTestBob);
  ASSERT_TRUE(bob.document);
  ASSERT_EQ(S_OK, bob.document->get_AccessRights(&rights)) << Text();
  EXPECT_TRUE(rights & 0x2000);
  EXPECT_FALSE(rights & 0x4000);
  ASSERT_EQ(S_OK, bob.document->get_CanViewContent(&can)) << Text();
  EXPECT_EQ(VARIANT_TRUE, can);
  ASSERT_EQ(S_OK, bob.document->get_CanEditContent(&can)) << Text();
  EXPECT_EQ(VARIANT_FALSE, can);
  ASSERT_EQ(S_OK, bob.document->get_ContentStorage(&content)) << Text();
  EXPECT_EQ(E_ACCESSDENIED, bob.document->GetStream(content.Get(), 2, &stream));
  EXPECT_EQ(E_ACCESSDENIED, bob.document->GetStream(content.Get(), 1, &stream));
}

}  // namespace
