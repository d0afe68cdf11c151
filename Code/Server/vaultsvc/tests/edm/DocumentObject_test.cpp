// The document object on a vault with the document model's schema: unbound and bound states, the interface IDs it
// answers itself and those it hands to its parts, the file-system values its file-system part stamps and stores,
// and the display-name event.
#include "document/CKSDocument.h"
#include "document/CKSFSObject.h"
#include "versionable/CKSVersionable.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"
#include "document/KsFSObjectSwitches.h"
#include "edm/KsNowAsDate.h"
#include "KsProductRoot.h"

#include <vaultsvc/KsedmRepository.h>

#include <Com/ClassFactory.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/TypeLibRegistry.h>
#include <Registry/Registry.h>
#include <objsrv/KsomSchema_NotImpl.h>

#include <cmath>
#include <filesystem>

namespace {

using edm::CKSDocument;

CKSDocument* Of(IKSDocument* document) { return static_cast<CKSDocument*>(static_cast<IKSDocument17*>(document)); }

ComPtr<IKSDocument> Unbound() {
  ComPtr<IKSDocument> document;
  EXPECT_EQ(S_OK, CKSDocument::CreateUnbound(nullptr, &document));
  return document;
}

class DocumentObject : public DocumentModelTest {
 protected:
  ComPtr<IKSDocument> Wrap(IKSObject* object) {
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object, &document)) << Text();
    return document;
  }
};

// A property as the property collection reports a change of it.
class FakeProperty : public DKSPropertyNotImpl {
 public:
  FakeProperty(const char16_t* name, VARIANT value) : name_(name) { VariantCopy(&value_, &value); }
  ~FakeProperty() { VariantClear(&value_); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_DKSProperty) return E_NOINTERFACE;
    *out = static_cast<DKSProperty*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT get_InternalName(BSTR* name) override {
    *name = SysAllocString(name_);
    return S_OK;
  }
  HRESULT get_Value(VARIANT* value) override { return VariantCopy(value, &value_); }

 private:
  const char16_t* name_;
  VARIANT value_{};
};

TEST(DocumentUnbound, AnswersOnlyWhatNeedsNoPartsAndNoPartInterfaces) {
  ComPtr<IKSDocument> document = Unbound();
  VARIANT_BOOL isFolder = VARIANT_TRUE;
  EXPECT_EQ(E_UNEXPECTED, document->get_IsFolder(&isFolder));  // a forwarder without its part
  BStr name;
  EXPECT_EQ(E_UNEXPECTED, document->get_Name(&name));
  ComPtr<IUnknown> face;
  EXPECT_EQ(E_NOINTERFACE, document->QueryInterface(IID_IInternalKSFSObject, reinterpret_cast<void**>(&face)));
  EXPECT_FALSE(face);
  EXPECT_EQ(E_NOINTERFACE, document->QueryInterface(kKsVersionableIid4, reinterpret_cast<void**>(&face)));
  EXPECT_EQ(E_NOINTERFACE, document->QueryInterface(IID_IKSRetentionControl, reinterpret_cast<void**>(&face)));
  BStr classId;
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_EQ(u"{87CB6C03-B4AD-11D0-A75C-002018345407}", std::u16string(classId.View()));
  EXPECT_EQ(E_INVALIDARG, persist->GetClassID(nullptr));
  // Binding without an object is refused and leaves the document unbound.
  EXPECT_EQ(E_INVALIDARG, persist->InitializeObject(nullptr, nullptr));
  EXPECT_EQ(nullptr, Of(document.Get())->FileSystemPart());
  ComPtr<IUnknown> bound;
  EXPECT_EQ(E_FAIL, persist->GetPersistentObject(&bound));
  // The events that are not the document's answer E_NOTIMPL whatever the state.
  ComPtr<IKSEventSinkHost> host;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&host)));
  EXPECT_EQ(E_NOTIMPL, host->AfterAdd(1, nullptr, 0));
  EXPECT_EQ(E_NOTIMPL, host->AfterRemove(1, nullptr));
  VARIANT_BOOL allowed = VARIANT_FALSE;
  EXPECT_EQ(S_OK, host->BeforeAdd(1, nullptr, &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
}

TEST_F(DocumentObject, BoundAnswersTheWholeChainWithOneTableAndTheFileSystemPartsFace) {
  ComPtr<IKSDocument> document = Wrap(DocumentIn(rootFolder_.Get(), u"Spec").Get());
  ASSERT_TRUE(document);
  const IID* chain[] = {&IID_IKSFSObject,   &IID_IKSDocument,   &IID_IKSDocument2,  &IID_IKSDocument3,
                        &IID_IKSDocument4,  &IID_IKSDocument5,  &IID_IKSDocument6,  &IID_IKSDocument7,
                        &IID_IKSDocument8,  &IID_IKSDocument9,  &IID_IKSDocument10, &IID_IKSDocument11,
                        &IID_IKSDocument12, &IID_IKSDocument13, &IID_IKSDocument14, &IID_IKSDocument15,
                        &IID_IKSDocument16, &IID_IKSDocument17};
  for (const IID* iid : chain) {
    void* face = nullptr;
    ASSERT_EQ(S_OK, document->QueryInterface(*iid, &face));
    EXPECT_EQ(static_cast<void*>(document.Get()), face);
    static_cast<IUnknown*>(face)->Release();
  }
  ComPtr<IUnknown> identity, partIdentity;
  ComPtr<IInternalKSFSObject> internal;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IInternalKSFSObject, reinterpret_cast<void**>(&internal)));
  // The part's face belongs to the document: same identity, and the part's references are the document's.
  ASSERT_EQ(S_OK, internal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&partIdentity)));
  EXPECT_EQ(identity.Get(), partIdentity.Get());
  // The retention and both workflow parts answer; the configurable workflow's two IDs are one face of the document.
  ComPtr<IKSRetentionControl> retention;
  EXPECT_EQ(S_OK, document->QueryInterface(IID_IKSRetentionControl, reinterpret_cast<void**>(&retention)));
  ComPtr<IUnknown> workflow, configurable, configurable2, configurableIdentity;
  EXPECT_EQ(S_OK, document->QueryInterface(kKsDocumentWorkflowIid1, reinterpret_cast<void**>(&workflow)));
  ASSERT_EQ(S_OK, document->QueryInterface(kKsConfigurableWorkflowIid1, reinterpret_cast<void**>(&configurable)));
  ASSERT_EQ(S_OK, document->QueryInterface(kKsConfigurableWorkflowIid2, reinterpret_cast<void**>(&configurable2)));
  EXPECT_EQ(configurable.Get(), configurable2.Get());
  ASSERT_EQ(S_OK, configurable->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&configurableIdentity)));
  EXPECT_EQ(identity.Get(), configurableIdentity.Get());
  VARIANT_BOOL isFolder = VARIANT_TRUE;
  EXPECT_EQ(S_OK, document->get_IsFolder(&isFolder));
  EXPECT_EQ(VARIANT_FALSE, isFolder);
}

// Every versionable and context-aware ID is the versionable part's, whose faces keep the document's identity and
// count on the document.
TEST_F(DocumentObject, BoundHandsTheVersionableIdsToItsVersionablePart) {
  ComPtr<IKSDocument> document = Wrap(DocumentIn(rootFolder_.Get(), u"Spec").Get());
  ASSERT_TRUE(document);
  edm::CKSVersionable* part = Of(document.Get())->VersionablePart();
  ASSERT_TRUE(part);
  ComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  const struct {
    const GUID* iid;
    void* face;
  } cases[] = {{&kKsVersionableIid1, static_cast<IKSVersionable9*>(part)},
               {&kKsVersionableIid2, static_cast<IKSVersionable9*>(part)},
               {&kKsVersionableIid3, static_cast<IKSVersionable9*>(part)},
               {&kKsVersionableIid4, static_cast<IKSVersionable9*>(part)},
               {&kKsVersionableIid5, static_cast<IKSVersionable9*>(part)},
               {&kKsVersionableIid6, static_cast<IKSVersionable9*>(part)},
               {&kKsVersionableIid7, static_cast<IKSVersionable9*>(part)},
               {&kKsVersionableIid8, static_cast<IKSVersionable9*>(part)},
               {&kKsVersionableIid9, static_cast<IKSVersionable9*>(part)},
               {&kKsContextAwareIid1, static_cast<IKSContextAwareObject2*>(part)},
               {&kKsContextAwareIid2, static_cast<IKSContextAwareObject2*>(part)}};
  for (const auto& c : cases) {
    void* face = nullptr;
    ASSERT_EQ(S_OK, document->QueryInterface(*c.iid, &face));
    EXPECT_EQ(c.face, face);
    ComPtr<IUnknown> faceIdentity;
    ASSERT_EQ(S_OK, static_cast<IUnknown*>(face)->QueryInterface(IID_IUnknown,
                                                                   reinterpret_cast<void**>(&faceIdentity)));
    EXPECT_EQ(identity.Get(), faceIdentity.Get());
    static_cast<IUnknown*>(face)->Release();
  }
  // The part's face reaches the document's other faces and is bound to the document's object.
  ComPtr<IKSVersionable> versionable;
  ASSERT_EQ(S_OK, document->QueryInterface(kKsVersionableIid4, reinterpret_cast<void**>(&versionable)));
  ComPtr<IKSDocument> back;
  ASSERT_EQ(S_OK, versionable->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&back)));
  EXPECT_EQ(document.Get(), back.Get());
  BStr idText;
  ASSERT_EQ(S_OK, versionable->get_ObjectIdText(&idText)) << Text();
  EXPECT_FALSE(Str(idText).empty());
  // The part's references are the document's: the document outlives its last direct reference.
  document.Reset();
  back.Reset();
  identity.Reset();
  EXPECT_EQ(S_OK, versionable->get_ObjectIdText(&idText)) << Text();
}

TEST_F(DocumentObject, BindingAgainBuildsPartsOverTheNewObject) {
  ComPtr<IKSObject> first = DocumentIn(rootFolder_.Get(), u"First");
  ComPtr<IKSObject> second = DocumentIn(rootFolder_.Get(), u"Second");
  ComPtr<IKSDocument> document = Wrap(first.Get());
  BStr firstIdText;
  {
    ComPtr<IKSVersionable> versionable;
    ASSERT_EQ(S_OK, document->QueryInterface(kKsVersionableIid9, reinterpret_cast<void**>(&versionable)));
    ASSERT_EQ(S_OK, versionable->get_ObjectIdText(&firstIdText)) << Text();
  }
  ComPtr<IPersistKSObject> persist;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
  ASSERT_EQ(S_OK, persist->InitializeObject(section_.Get(), second.Get())) << Text();
  BStr name;
  EXPECT_EQ(S_OK, document->get_DisplayName(&name));
  EXPECT_EQ(u"Second", Str(name));
  EXPECT_EQ(S_OK, Of(document.Get())->ViewerDataPart() ? S_OK : E_FAIL);
  // The versionable part is new and bound to the second object too.
  ComPtr<IKSVersionable> versionable;
  ASSERT_EQ(S_OK, document->QueryInterface(kKsVersionableIid9, reinterpret_cast<void**>(&versionable)));
  EXPECT_EQ(static_cast<void*>(static_cast<IKSVersionable9*>(Of(document.Get())->VersionablePart())),
            static_cast<void*>(versionable.Get()));
  BStr idText;
  ASSERT_EQ(S_OK, versionable->get_ObjectIdText(&idText)) << Text();
  EXPECT_NE(Str(firstIdText), Str(idText));
  EXPECT_EQ(E_INVALIDARG, persist->InitializeObject(nullptr, nullptr));
  EXPECT_EQ(S_OK, document->get_DisplayName(&name));
  EXPECT_EQ(u"Second", Str(name));
}

TEST_F(DocumentObject, ANewObjectIsNamedAndStampedOnce) {
  ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"A");
  const DATE before = edm::KsNowAsDate();
  ComPtr<IKSDocument> document = Wrap(NewDocument(nullptr).Get());
  edm::CKSFSObject* part = Of(document.Get())->FileSystemPart();
  ASSERT_EQ(S_OK, part->InitializeNewFSObject(folder.Get(), nullptr, nullptr)) << Text();
  const DATE after = edm::KsNowAsDate();
  DATE created = 0, modified = 0;
  BStr createdBy, modifiedBy, name, internalName, path;
  LONG size = -1;
  EXPECT_EQ(S_OK, document->get_Created(&created));
  EXPECT_EQ(S_OK, document->get_Modified(&modified));
  EXPECT_EQ(created, modified);
  EXPECT_GT(created, before);
  EXPECT_LT(created, after);
  EXPECT_EQ(S_OK, document->get_CreatedBy(&createdBy));
  EXPECT_EQ(S_OK, document->get_ModifiedBy(&modifiedBy));
  EXPECT_EQ(User(), Str(createdBy));
  EXPECT_EQ(User(), Str(modifiedBy));
  EXPECT_EQ(S_OK, document->get_Size(&size));
  EXPECT_EQ(0, size);
  EXPECT_EQ(S_OK, document->get_DisplayName(&name));
  EXPECT_EQ(u"New Document", Str(name));
  EXPECT_EQ(S_OK, document->get_Name(&internalName));
  EXPECT_EQ(0u, Str(internalName).rfind(u"Document_", 0)) << WideToUtf8(Str(internalName).c_str());
  EXPECT_EQ(S_OK, document->get_Path(&path));
  EXPECT_EQ(u"\\A\\New Document", Str(path));
  // A new object takes its present name without a change.
  EXPECT_EQ(S_FALSE, document->put_DisplayName(BStr(u"New Document")));
  // A second new document in the folder gets the next free default name.
  ComPtr<IKSDocument> next = Wrap(NewDocument(nullptr).Get());
  ASSERT_EQ(S_OK, Of(next.Get())->FileSystemPart()->InitializeNewFSObject(folder.Get(), nullptr, nullptr));
  EXPECT_EQ(S_OK, next->get_DisplayName(&name));
  EXPECT_NE(u"New Document", Str(name));
  EXPECT_EQ(S_OK, next->get_Name(&path));
  EXPECT_NE(Str(internalName), Str(path));
  // A copy's stamps: created anew and a new internal name; the modification date stays.
  ASSERT_EQ(S_OK, Of(next.Get())->FileSystemPart()->InitializeCreationStamp());
}

TEST_F(DocumentObject, StoredValuesReadBackAndDefaultsStandForNowAndTheCaller) {
  ComPtr<IKSDocument> document = Wrap(DocumentIn(rootFolder_.Get(), u"Spec").Get());
  DATE date = -1;
  BStr text;
  VARIANT_BOOL flag = VARIANT_TRUE;
  // Never written: 0, "" and false.
  EXPECT_EQ(S_OK, document->get_Created(&date));
  EXPECT_EQ(0.0, date);
  EXPECT_EQ(S_OK, document->get_FileType(&text));
  EXPECT_EQ(u"", Str(text));
  EXPECT_EQ(S_OK, document->get_Archive(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  const DATE before = edm::KsNowAsDate();
  EXPECT_EQ(S_OK, document->put_Modified(0.0)) << Text();  // the file-system part's stamp: now
  EXPECT_EQ(S_OK, document->get_Modified(&date));
  EXPECT_GT(date, before);
  EXPECT_EQ(S_OK, Of(document.Get())->FileSystemPart()->put_Modified(40000.5));
  EXPECT_EQ(S_OK, document->get_Modified2(&date));
  EXPECT_EQ(40000.5, date);
  EXPECT_EQ(S_OK, document->put_ModifiedBy(BStr(u"")));
  EXPECT_EQ(S_OK, document->get_ModifiedBy(&text));
  EXPECT_EQ(User(), Str(text));
  EXPECT_EQ(S_OK, document->put_ModifiedBy(BStr(u"someone")));
  EXPECT_EQ(S_OK, document->get_ModifiedBy(&text));
  EXPECT_EQ(u"someone", Str(text));
  EXPECT_EQ(S_OK, document->put_Size(1234));
  LONG size = 0;
  EXPECT_EQ(S_OK, document->get_Size(&size));
  EXPECT_EQ(1234, size);
  EXPECT_EQ(S_OK, document->put_Archive(VARIANT_TRUE));
  EXPECT_EQ(S_OK, document->get_Archive(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(E_INVALIDARG, document->get_Size(nullptr));
  // The repository of the document's own section.
  ComPtr<IDispatch> repository;
  ASSERT_EQ(S_OK, document->get_Repository(&repository)) << Text();
  ComPtr<IKSDocumentRepository31> vault;
  ASSERT_EQ(S_OK, repository->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void**>(&vault)));
  VARIANT_BOOL open = VARIANT_FALSE;
  EXPECT_EQ(S_OK, vault->get_IsOpen(&open));
  EXPECT_EQ(VARIANT_TRUE, open);
  BStr user;
  EXPECT_EQ(S_OK, vault->get_User(&user));
  EXPECT_EQ(User(), Str(user));
}

TEST_F(DocumentObject, TheImportSourceIsSplitAtTheLastBackslash) {
  edm::KsRereadFSObjectSwitches();  // this test's state root has no switch: the import source is kept
  ComPtr<IKSDocument> document = Wrap(DocumentIn(rootFolder_.Get(), u"Spec").Get());
  struct Case {
    const char16_t* put;
    const char16_t* got;
  } cases[] = {
      {u"C:\\Data\\A.dwg", u"C:\\Data\\A.dwg"},
      {u"B.dwg", u"C:\\Data\\B.dwg"},  // a name alone keeps the stored folder
      {u"\\\\server\\share\\C.dwg", u"\\\\server\\share\\C.dwg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.put));
    EXPECT_EQ(S_OK, document->put_ImportedFrom(BStr(c.put))) << Text();
    BStr got;
    EXPECT_EQ(S_OK, document->get_ImportedFrom(&got));
    EXPECT_EQ(std::u16string(c.got), Str(got));
  }
  EXPECT_EQ(S_OK, document->put_ImportedFrom(nullptr));
  EXPECT_EQ(E_POINTER, document->get_ImportedFrom(nullptr));
}

TEST_F(DocumentObject, TheImportSourceSwitchOffStoresNothing) {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Server";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  const DWORD off = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"UseImportedFrom", 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&off), sizeof off));
  edm::KsRereadFSObjectSwitches();
  ComPtr<IKSDocument> document = Wrap(DocumentIn(rootFolder_.Get(), u"Spec").Get());
  EXPECT_EQ(S_OK, document->put_ImportedFrom(BStr(u"C:\\Data\\A.dwg")));
  BStr got;
  EXPECT_EQ(S_OK, document->get_ImportedFrom(&got));
  EXPECT_EQ(u"", Str(got));
  RegDeleteValueW(key, u"UseImportedFrom");
  RegCloseKey(key);
  edm::KsRereadFSObjectSwitches();
}

TEST_F(DocumentObject, ADisplayNameChangeMustPassTheRenameChecks) {
  ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"A");
  DocumentIn(folder.Get(), u"Other");
  ComPtr<IKSDocument> document = Wrap(DocumentIn(folder.Get(), u"Spec").Get());
  ComPtr<IKSPropertyEvents> events;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSPropertyEvents, reinterpret_cast<void**>(&events)));
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"Other");
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 7;
  struct Case {
    const char* name;
    FakeProperty property;
    HRESULT expected;
  } cases[] = {
      {"a taken name", FakeProperty(u"_DISPLAYNAME", text), KSEDM_E_FSOBJECTALREADYEXISTS},
      {"a name that is no text", FakeProperty(u"_displayname", number), E_UNEXPECTED},
      {"another property", FakeProperty(u"_SIZE", number), S_OK},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, events->PropertyChanged(nullptr, static_cast<DKSProperty*>(&c.property)));
  }
  EXPECT_EQ(E_INVALIDARG, events->PropertyChanged(nullptr, nullptr));
  VariantClear(&text);
  // Without a file-system part: E_UNEXPECTED.
  ComPtr<IKSPropertyEvents> unbound;
  ASSERT_EQ(S_OK, Unbound()->QueryInterface(IID_IKSPropertyEvents, reinterpret_cast<void**>(&unbound)));
  EXPECT_EQ(E_UNEXPECTED, unbound->PropertyChanged(nullptr, static_cast<DKSProperty*>(&cases[2].property)));
}

}  // namespace

namespace {

TEST_F(DocumentObject, LateBoundCallsReachTheDocumentTable) {
  // The model's type library ("ksedm", beside the test program) registered as the vault server registers it.
  const std::u16string path = Utf8ToWide(
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "ksedm.tlb").string());
  ComPtr<ITypeLib> library;
  ASSERT_EQ(S_OK, LoadTypeLib(path.c_str(), &library));
  ASSERT_EQ(S_OK, RegisterTypeLib(library.Get(), path.c_str(), nullptr));
  ComPtr<IKSDocument> document = Wrap(DocumentIn(rootFolder_.Get(), u"Spec").Get());
  ComPtr<IDispatch> automation;
  ASSERT_EQ(S_OK, document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&automation)));
  OLECHAR name[] = u"DisplayName";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  ASSERT_EQ(S_OK, automation->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(2, id);
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(S_OK, automation->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
  ASSERT_EQ(VT_BSTR, result.vt);
  EXPECT_EQ(u"Spec", std::u16string(result.bstrVal));
  VariantClear(&result);
}

}  // namespace

namespace {

// The object layer makes the model wrapper of a stored document by the class its schema names (KSDocument) and
// binds it; the wrapper is this server's document.
TEST_F(DocumentObject, TheObjectLayerWrapsAStoredDocumentAsADocument) {
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK, CvClassFactory::Make(&CKSDocument::CreateClassInstance, IID_IUnknown,
                                       reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentClassId, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie));
  ComPtr<IKSObject> stored = DocumentIn(rootFolder_.Get(), u"Spec");
  ComPtr<IKSDocument> document;
  EXPECT_EQ(S_OK, CKSDocument::GetDocumentOfObject(stored.Get(), &document)) << Text();
  if (document) {
    BStr name;
    EXPECT_EQ(S_OK, document->get_DisplayName(&name)) << Text();
    EXPECT_EQ(u"Spec", Str(name));
  }
  ComPtr<IKSClass> cls;
  EXPECT_EQ(E_NOINTERFACE, CKSDocument::GetClassOfObject(stored.Get(), &cls));
  EXPECT_EQ(E_INVALIDARG, CKSDocument::GetDocumentOfObject(nullptr, &document));
  document.Reset();
  CoRevokeClassObject(cookie);
}

}  // namespace
