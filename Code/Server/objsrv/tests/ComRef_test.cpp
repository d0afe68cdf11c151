// COM references over the real section and engine: made by the meta store from a ProgID as user-interface or
// logic extension, found, and guarded against removal while a class uses them, their values, and the install path composed from the engine's base
// folder and a code base that must stay below it.
#include "CKSComRef.h"
#include "CKSError.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"
#include "KsSectionIds.h"
#include "SectionTestSupport.h"

#include <Com/VariantValue.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace {

const GUID kViewerClsid = {0x5E1A7701, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x77}};
constexpr char16_t kViewerClsidText[] = u"{5E1A7701-1111-4222-8333-444455556677}";
constexpr LONG kUIExtensionsView = 1;
constexpr LONG kLogicExtensionsView = 2;

template <typename T>
ComPtr<T> Ask(IUnknown* object, REFIID iid) {
  ComPtr<T> asked;
  EXPECT_EQ(S_OK, object->QueryInterface(iid, reinterpret_cast<void**>(&asked)));
  return asked;
}

ComPtr<IKSObject> PersistentObjectOf(IUnknown* wrapper) {
  ComPtr<IUnknown> object;
  EXPECT_EQ(S_OK, Ask<IPersistKSObject>(wrapper, IID_IPersistKSObject)->GetPersistentObject(&object));
  return object ? Ask<IKSObject>(object.Get(), IID_IKSObject) : ComPtr<IKSObject>();
}

class ComRefTest : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(S_OK, OpenSection(section_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore_)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, metaStore_->QueryInterface(IID_IKSMetaStore3, reinterpret_cast<void**>(&metaStore3_)));
    AddRootContext();
  }
  // The vault's root context, of which the configuration right is asked, is made by the first log-on.
  void AddRootContext() {
    ComPtr<IKSContext> context;
    ASSERT_EQ(S_OK, section_->get_Context(&context)) << WideToUtf8(KsTestThreadErrorText());
    ASSERT_EQ(S_OK, section_->Commit());
  }
  void TearDown() override {
    metaStore3_.Reset();
    metaStore_.Reset();
    section_.Reset();
    SectionTest::TearDown();
  }
  ComPtr<IKSComRef> AddUIExtension(const char16_t* progId) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, metaStore3_->AddUIExtension(BStr(progId), &made)) << WideToUtf8(KsTestThreadErrorText());
    return made ? Ask<IKSComRef>(made.Get(), IID_IKSComRef) : ComPtr<IKSComRef>();
  }
  std::u16string EngineBaseFolder() {
    ComPtr<IKSExtendedSection> extended = Ask<IKSExtendedSection>(section_.Get(), IID_IKSExtendedSection);
    ComPtr<IKSExtendedDataStore2> dataStore;
    EXPECT_EQ(S_OK, extended->get_DataStore(&dataStore));
    ComPtr<IKSDataServer> dataServer;
    EXPECT_EQ(S_OK, dataStore->get_DataServer(&dataServer));
    BStr folder;
    EXPECT_EQ(S_OK, dataServer->GetEngineInfo(&folder));
    return std::u16string(folder.View());
  }

  ComPtr<IKSSection> section_;
  ComPtr<IKSMetaStore> metaStore_;
  ComPtr<IKSMetaStore3> metaStore3_;
};

TEST_F(ComRefTest, ExtensionsOfBothKindsAreMadeFoundAndRemoved) {
  using Add = HRESULT (IKSMetaStore3::*)(BSTR, IDispatch**);
  using Find = HRESULT (IKSMetaStore::*)(BSTR, IDispatch**);
  struct Case {
    const char* name;
    Add add;
    Find find;
    Find findOther;
    HRESULT exists;
    HRESULT notFound;
    HRESULT otherNotFound;
    LONG view;
  };
  const Case cases[] = {
      {"user-interface extension", &IKSMetaStore3::AddUIExtension, &IKSMetaStore::GetUIExtension,
       &IKSMetaStore::GetLogicExtension, KSOM_E_KSUIEXTENSIONEXISTS, KSOM_E_KSUIEXTENSIONNOTFOUND,
       KSOM_E_KSLOGICEXTENSIONNOTFOUND, kUIExtensionsView},
      {"logic extension", &IKSMetaStore3::AddLogicExtension, &IKSMetaStore::GetLogicExtension,
       &IKSMetaStore::GetUIExtension, KSOM_E_KSLOGICEXTENSIONEXISTS, KSOM_E_KSLOGICEXTENSIONNOTFOUND,
       KSOM_E_KSUIEXTENSIONNOTFOUND, kLogicExtensionsView},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each kind gets its own ProgID: a ProgID is one COM reference of one kind.
    std::u16string progId = std::u16string(u"Vendor.Viewer-") + (c.view == kUIExtensionsView ? u"Ui" : u"Logic");
    std::u16string internalName = std::u16string(u"Vendor_Viewer_") + (c.view == kUIExtensionsView ? u"Ui" : u"Logic");
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, (metaStore3_.Get()->*c.add)(BStr(progId.c_str()), &made)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSComRef> comRef = Ask<IKSComRef>(made.Get(), IID_IKSComRef);
    BStr name, display;
    EXPECT_EQ(S_OK, comRef->get_Name(&name));
    EXPECT_EQ(internalName, name.View());
    EXPECT_EQ(S_OK, comRef->get_DisplayName(&display));
    EXPECT_EQ(internalName, display.View());
    ComPtr<IDispatch> again;
    EXPECT_EQ(c.exists, (metaStore3_.Get()->*c.add)(BStr(progId.c_str()), &again));
    EXPECT_NE(std::u16string::npos, KsTestThreadErrorText().find(progId));
    EXPECT_FALSE(again);
    ASSERT_EQ(S_OK, section_->Commit());

    ComPtr<IDispatch> found;
    ASSERT_EQ(S_OK, (metaStore_.Get()->*c.find)(BStr(progId.c_str()), &found)) << WideToUtf8(KsTestThreadErrorText());
    ComPtr<IKSComRef> foundRef = Ask<IKSComRef>(found.Get(), IID_IKSComRef);
    BStr foundName;
    EXPECT_EQ(S_OK, foundRef->get_Name(&foundName));
    EXPECT_EQ(internalName, foundName.View());
    ComPtr<IDispatch> other;
    EXPECT_EQ(c.otherNotFound, (metaStore_.Get()->*c.findOther)(BStr(progId.c_str()), &other));
    EXPECT_EQ(c.notFound, (metaStore_.Get()->*c.find)(BStr(u"Vendor.Never"), &other));

    // Removal from the meta store's view: refused while a class uses the reference, allowed for an unused one.
    ComPtr<IKSClass> user;
    std::u16string className = u"User" + internalName;
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(className.c_str()), &user));
    const GUID& usedOver = c.view == kUIExtensionsView ? kKsClassUIExtensionLink : kKsClassLogicExtensionLink;
    ASSERT_EQ(S_OK, PersistentObjectOf(user.Get())->AddRelation(nullptr, PersistentObjectOf(found.Get()).Get(),
                                                                 usedOver, 0));
    ComPtr<IDispatch> unused;
    ASSERT_EQ(S_OK, (metaStore3_.Get()->*c.add)(BStr((progId + u".Unused").c_str()), &unused));
    ComPtr<IKSEventSinkHost> host = Ask<IKSEventSinkHost>(metaStore_.Get(), IID_IKSEventSinkHost);
    struct Removal {
      IDispatch* reference;
      bool allowed;
    };
    for (const Removal& removal : {Removal{found.Get(), false}, Removal{unused.Get(), true}}) {
      VariantValue item;
      item.Ptr()->vt = VT_DISPATCH;
      item.Ptr()->pdispVal = removal.reference;
      removal.reference->AddRef();
      VARIANT_BOOL allowed = removal.allowed ? VARIANT_FALSE : VARIANT_TRUE;
      HRESULT hr = host->BeforeRemove(c.view, item.Ptr(), &allowed);
      EXPECT_EQ(removal.allowed, SUCCEEDED(hr)) << WideToUtf8(KsTestThreadErrorText());
      EXPECT_EQ(removal.allowed ? VARIANT_TRUE : VARIANT_FALSE, allowed);
    }
  }
}

// A property set added to an extension that no class uses yet is simply allowed; the allow flag keeps its sense.
TEST_F(ComRefTest, APropertySetForAnUnusedExtensionIsAllowed) {
  ComPtr<IKSComRef> comRef = AddUIExtension(u"Vendor.Lonely");
  ASSERT_TRUE(comRef);
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"Preview"), &set)) << WideToUtf8(KsTestThreadErrorText());
  ComPtr<IKSEventSinkHost> host = Ask<IKSEventSinkHost>(comRef.Get(), IID_IKSEventSinkHost);
  struct Case {
    const char* name;
    LONG view;
    VARIANT_BOOL before;
    VARIANT_BOOL after;
  };
  const Case cases[] = {
      {"property sets, allowed as any nonzero value", 0, 5, VARIANT_TRUE},
      {"property sets, refused before", 0, VARIANT_FALSE, VARIANT_FALSE},
      {"another view", 3, 7, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantValue item;
    item.Ptr()->vt = VT_DISPATCH;
    ASSERT_EQ(S_OK, set->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item.Ptr()->pdispVal)));
    VARIANT_BOOL allowed = c.before;
    EXPECT_EQ(S_OK, host->BeforeAdd(c.view, item.Ptr(), &allowed)) << WideToUtf8(KsTestThreadErrorText());
    EXPECT_EQ(c.after, allowed);
  }
  VARIANT_BOOL allowed = VARIANT_TRUE;
  VariantValue notAnObject(u"text");
  EXPECT_TRUE(FAILED(host->BeforeAdd(0, notAnObject.Ptr(), &allowed)));
}

TEST_F(ComRefTest, ValuesAreKeptInTheirStoredForms) {
  // A class of this process under a ProgID.
  KsTestWriteString(HKEY_CLASSES_ROOT, u"Vendor.Viewer\\CLSID", nullptr, kViewerClsidText);
  ComPtr<IKSComRef> comRef = AddUIExtension(u"Vendor.Viewer");
  ASSERT_TRUE(comRef);
  BStr text;
  // Unset: empty texts, no flags.
  EXPECT_EQ(S_OK, comRef->get_CLSID(&text));
  EXPECT_EQ(u"", text.View());
  EXPECT_EQ(S_OK, comRef->get_CodeBase(&text));
  EXPECT_EQ(u"", text.View());
  LONG flags = -1;
  EXPECT_EQ(S_OK, comRef->get_Flags(&flags));
  EXPECT_EQ(0, flags);

  struct ClassCase {
    const char* name;
    const char16_t* written;
    HRESULT result;
    const char16_t* read;  // what get_CLSID answers afterwards
  };
  const ClassCase classCases[] = {
      {"a CLSID text in lower case", u"{5e1a7701-1111-4222-8333-444455556677}", S_OK, kViewerClsidText},
      {"a registered ProgID", u"Vendor.Viewer", S_OK, kViewerClsidText},
      {"an unknown ProgID leaves the stored class", u"Vendor.Unknown", CO_E_CLASSSTRING, kViewerClsidText},
      {"no text", nullptr, E_INVALIDARG, kViewerClsidText},
  };
  for (const ClassCase& c : classCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, comRef->put_CLSID(c.written ? BStr(c.written).Get() : nullptr));
    EXPECT_EQ(S_OK, comRef->get_CLSID(&text));
    EXPECT_EQ(c.read, text.View());
  }
  CLSID resolved{};
  ASSERT_EQ(S_OK, CLSIDFromString(kViewerClsidText, &resolved));
  EXPECT_EQ(kViewerClsid, resolved);

  struct FlagCase {
    LONG written;
    HRESULT result;
    LONG read;
  };
  const FlagCase flagCases[] = {{8, S_OK, 8}, {31, S_OK, 31}, {32, E_INVALIDARG, 31}, {-1, E_INVALIDARG, 31}, {0, S_OK, 0}};
  for (const FlagCase& c : flagCases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(c.result, comRef->put_Flags(c.written));
    EXPECT_EQ(S_OK, comRef->get_Flags(&flags));
    EXPECT_EQ(c.read, flags);
  }

  EXPECT_EQ(E_INVALIDARG, comRef->put_FileVersion(nullptr));
  EXPECT_EQ(E_INVALIDARG, comRef->put_CodeBase(nullptr));
  EXPECT_EQ(S_OK, comRef->put_FileVersion(BStr(u"2.1.0.7")));
  EXPECT_EQ(S_OK, comRef->put_TypeID(BStr(u"Preview")));
  EXPECT_EQ(S_OK, comRef->put_CodeBase(BStr(u"viewers\\preview.so")));
  ASSERT_EQ(S_OK, section_->Commit());

  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, metaStore_->GetUIExtension(BStr(u"Vendor.Viewer"), &found));
  ComPtr<IKSComRef> reread = Ask<IKSComRef>(found.Get(), IID_IKSComRef);
  EXPECT_EQ(S_OK, reread->get_FileVersion(&text));
  EXPECT_EQ(u"2.1.0.7", text.View());
  EXPECT_EQ(S_OK, reread->get_TypeID(&text));
  EXPECT_EQ(u"Preview", text.View());
  // Kept with this platform's separator.
  EXPECT_EQ(S_OK, reread->get_CodeBase(&text));
  EXPECT_EQ(u"viewers/preview.so", text.View());
  EXPECT_EQ(S_OK, reread->put_TypeID(nullptr));
  EXPECT_EQ(S_OK, reread->get_TypeID(&text));
  EXPECT_EQ(u"", text.View());
}

TEST_F(ComRefTest, InstallPathsStayBelowTheEnginesBaseFolder) {
  ComPtr<IKSComRef> comRef = AddUIExtension(u"Vendor.Installed");
  ASSERT_TRUE(comRef);
  ASSERT_EQ(S_OK, comRef->put_CLSID(BStr(kViewerClsidText)));
  ASSERT_EQ(S_OK, comRef->put_FileVersion(BStr(u"1.0")));
  const std::u16string base = EngineBaseFolder();
  ASSERT_FALSE(base.empty());
  const std::u16string longest(CKSComRef::kMaxCodeBase, u'a');

  enum Written { kThroughPut, kAsAttribute };
  struct Case {
    const char* name;
    Written how;
    std::u16string codeBase;
    HRESULT putResult;          // kThroughPut only
    HRESULT infoResult;
    std::u16string path;        // relative to base; empty: the path is empty
  };
  const Case cases[] = {
      {"no code base", kThroughPut, u"", S_OK, S_OK, u""},
      {"a file in a folder", kThroughPut, u"viewers/preview.so", S_OK, S_OK, u"viewers/preview.so"},
      {"backslashes, dots and doubled separators", kThroughPut, u".\\viewers\\\\preview.so", S_OK, S_OK,
       u"viewers/preview.so"},
      {"as long as allowed", kThroughPut, longest, S_OK, S_OK, longest},
      {"one character too long", kThroughPut, longest + u"a", E_INVALIDARG, S_OK, u""},
      {"a parent part", kThroughPut, u"../preview.so", E_INVALIDARG, S_OK, u""},
      {"a parent part further in", kThroughPut, u"viewers/../../preview.so", E_INVALIDARG, S_OK, u""},
      {"a rooted path", kThroughPut, u"/usr/lib/preview.so", E_INVALIDARG, S_OK, u""},
      {"a share", kThroughPut, u"\\\\server\\share\\preview.so", E_INVALIDARG, S_OK, u""},
      {"a drive", kThroughPut, u"C:\\preview.so", E_INVALIDARG, S_OK, u""},
      {"stored past put: a parent part", kAsAttribute, u"../../etc/preview.so", S_OK, E_INVALIDARG, u""},
      {"stored past put: too long", kAsAttribute, std::u16string(5000, u'b'), S_OK, E_INVALIDARG, u""},
  };
  CKSError error;
  BStr path;
  LONG elementType = 0;
  BOOL local = FALSE;
  ASSERT_EQ(S_OK, KsGetPropertyPathInSetEx(error, IDS_PN_COMREFPROPERTYSET, IDS_PN_CR_CODEBASE, &path, &elementType,
                                           &local));
  ComPtr<IKSExtendedObject> object = Ask<IKSExtendedObject>(PersistentObjectOf(comRef.Get()).Get(),
                                                            IID_IKSExtendedObject);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from no code base.
    ASSERT_EQ(S_OK, comRef->put_CodeBase(BStr(u"")));
    if (c.how == kThroughPut) {
      EXPECT_EQ(c.putResult, comRef->put_CodeBase(BStr(c.codeBase.c_str())));
    } else {
      VariantValue value(c.codeBase.c_str());
      ASSERT_EQ(S_OK, object->SetAttribute(local, elementType, path, value.Get()));
    }
    BStr clsid, installPath, version;
    EXPECT_EQ(c.infoResult, comRef->GetInstallInfo(&clsid, &installPath, &version));
    if (FAILED(c.infoResult)) {
      EXPECT_EQ(nullptr, clsid.Get());
      EXPECT_EQ(nullptr, installPath.Get());
      EXPECT_EQ(nullptr, version.Get());
      continue;
    }
    EXPECT_EQ(kViewerClsidText, clsid.View());
    EXPECT_EQ(u"1.0", version.View());
    EXPECT_EQ(c.path.empty() ? u"" : base + u"/" + c.path, installPath.View());
  }
  BStr a, b;
  EXPECT_EQ(E_INVALIDARG, comRef->GetInstallInfo(&a, &b, nullptr));
}

}  // namespace
