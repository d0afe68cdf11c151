// The environment's settings on a vault with the document model's schema: values unset and written, the stamp of
// the last change, the first document-type security switch aligning the roles, the privileges of a role given and
// taken by key, the security of the whole configuration, an account without the configuration right refused, and
// the redline layers' stream, written only by an account with that right.
#include "EnvironmentModelTest.h"
#include "edm/KsEdmCodes.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>

#include <string>
#include <vector>

namespace {

using EnvironmentSettings = EnvironmentModelTest;

// A VT_ARRAY | VT_BSTR of keys (VT_EMPTY for none); the caller clears it.
VARIANT Keys(std::initializer_list<const char16_t*> keys) {
  VARIANT list;
  VariantInit(&list);
  if (keys.size() == 0) return list;
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(keys.size()));
  LONG index = 0;
  for (const char16_t* key : keys) {
    BStr text(key);
    SafeArrayPutElement(array, &index, text.Get());
    ++index;
  }
  list.vt = VT_ARRAY | VT_BSTR;
  list.parray = array;
  return list;
}

TEST_F(EnvironmentSettings, ValuesReadUnsetAndKeepWhatIsWritten) {
  DATE changed = -1;
  ASSERT_EQ(S_OK, environment_->get_LastChanged(&changed)) << Text();
  EXPECT_EQ(0, changed);
  ASSERT_EQ(S_OK, environment_->UpdateLastChanged()) << Text();
  DATE first = 0, second = 0;
  ASSERT_EQ(S_OK, environment_->get_LastChanged(&first));
  ASSERT_EQ(S_OK, environment_->UpdateLastChanged()) << Text();
  ASSERT_EQ(S_OK, environment_->get_LastChangedDate(&second));
  EXPECT_GT(first, 0);
  EXPECT_GT(second, first);  // two stamps within one tick of the clock still differ

  using Get = HRESULT (IKSEDMEnvironment16::*)(VARIANT_BOOL*);
  using Put = HRESULT (IKSEDMEnvironment16::*)(VARIANT_BOOL);
  const struct {
    const char* what;
    Get get;
    Put put;
  } flags[] = {
      {"in progress", &IKSEDMEnvironment16::get_InProgress, &IKSEDMEnvironment16::put_InProgress},
      {"renditions", &IKSEDMEnvironment16::get_EnableRenditions, &IKSEDMEnvironment16::put_EnableRenditions},
      {"next project copy", &IKSEDMEnvironment16::get_EnableSelectNextPC,
       &IKSEDMEnvironment16::put_EnableSelectNextPC},
  };
  for (const auto& flag : flags) {
    SCOPED_TRACE(flag.what);
    VARIANT_BOOL value = VARIANT_TRUE;
    ASSERT_EQ(S_OK, (environment_.Get()->*flag.get)(&value)) << Text();
    EXPECT_EQ(VARIANT_FALSE, value);
    ASSERT_EQ(S_OK, (environment_.Get()->*flag.put)(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, (environment_.Get()->*flag.get)(&value)) << Text();
    EXPECT_EQ(VARIANT_TRUE, value);
  }

  for (LONG kind = 1; kind <= 4; ++kind) {
    BStr text;
    ASSERT_EQ(S_OK, environment_->get_StatusDescription(kind, &text)) << Text();
    EXPECT_EQ(u"", text.View());
    const std::u16string written = u"Status " + std::u16string(1, static_cast<char16_t>(u'0' + kind));
    ASSERT_EQ(S_OK, environment_->put_StatusDescription(kind, BStr(written.c_str()))) << Text();
  }
  for (LONG kind = 1; kind <= 4; ++kind) {
    BStr text;
    ASSERT_EQ(S_OK, environment_->get_StatusDescription(kind, &text)) << Text();
    EXPECT_EQ(u"Status " + std::u16string(1, static_cast<char16_t>(u'0' + kind)), text.View());
  }
  for (LONG kind : {0, 5}) {
    BStr text;
    EXPECT_EQ(E_INVALIDARG, environment_->get_StatusDescription(kind, &text));
    EXPECT_EQ(E_INVALIDARG, environment_->put_StatusDescription(kind, BStr(u"x")));
  }

  BStr job;
  ASSERT_EQ(S_OK, environment_->get_DefaultPublishingJob(&job)) << Text();
  EXPECT_EQ(u"", job.View());
  ASSERT_EQ(S_OK, environment_->put_DefaultPublishingJob(BStr(u"Nightly"))) << Text();
  ASSERT_EQ(S_OK, environment_->get_DefaultPublishingJob(&job)) << Text();
  EXPECT_EQ(u"Nightly", job.View());
  ASSERT_EQ(S_OK, environment_->put_DefaultPublishingJob(nullptr)) << Text();
  ASSERT_EQ(S_OK, environment_->get_DefaultPublishingJob(&job)) << Text();
  EXPECT_EQ(u"", job.View());
}

// The first write of the switch, whatever its value, gives the roles their per-type copies; later writes do not.
TEST_F(EnvironmentSettings, TheFirstDocumentTypeSecuritySwitchAlignsTheRoles) {
  ComPtr<IKSObject> editors = NewRole(u"Editors");
  ASSERT_TRUE(editors);
  ComPtr<IDispatch> type;
  ASSERT_EQ(S_OK, environment_->NewDocumentType(BStr(u"Drawing"), &type)) << Text();
  ComPtr<IKSObject> edit = Child(root_.Get(), kKsPrivilegesLink, u"_DOCUMENT_EDIT");
  ASSERT_TRUE(edit);
  ASSERT_EQ(S_OK, editors->AddRelation(nullptr, edit.Get(), kKsRoleGrantLink, 0)) << Text();
  VARIANT_BOOL use = VARIANT_TRUE;
  ASSERT_EQ(S_OK, environment_->get_UseDocumentTypeSecurity(&use)) << Text();
  EXPECT_EQ(VARIANT_FALSE, use);

  ASSERT_EQ(S_OK, environment_->put_UseDocumentTypeSecurity(VARIANT_FALSE)) << Text();
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_EDIT_Drawing"));
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_TYPE_CREATE_Drawing"));
  EXPECT_FALSE(Holds(editors.Get(), u"_DOCUMENT_VIEWCONTENT_Drawing"));
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_VIEWCONTENT__HybridPartDocument"));

  ComPtr<IKSObject> copy = Child(root_.Get(), kKsPrivilegesLink, u"_DOCUMENT_EDIT_Drawing");
  ASSERT_EQ(S_OK, editors->RemoveChild(copy.Get(), kKsRoleGrantLink)) << Text();
  ASSERT_EQ(S_OK, environment_->put_UseDocumentTypeSecurity(VARIANT_TRUE)) << Text();
  EXPECT_FALSE(Holds(editors.Get(), u"_DOCUMENT_EDIT_Drawing"));
  ASSERT_EQ(S_OK, environment_->get_UseDocumentTypeSecurity(&use)) << Text();
  EXPECT_EQ(VARIANT_TRUE, use);
}

TEST_F(EnvironmentSettings, ARolesPrivilegesAreGivenAndTakenByKey) {
  ComPtr<IKSObject> editors = NewRole(u"Editors");
  ASSERT_TRUE(editors);
  VariantValue role(u"Editors");
  // The older spelling of a rendition key names the catalogue's privilege; a privilege held already is no error.
  VARIANT add = Keys({u"_DOCUMENT_VIEW_RENDITION", u"_WF_DISPATCH", u"_WF_DISPATCH"});
  ASSERT_EQ(S_OK, environment_->SetRolePrivileges(role.Get(), VARIANT{}, add, 0)) << Text();
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_VIEWRENDITION"));
  EXPECT_TRUE(Holds(editors.Get(), u"_WF_DISPATCH"));
  ASSERT_EQ(S_OK, environment_->SetRolePrivileges(role.Get(), VARIANT{}, add, 0)) << Text();
  VariantClear(&add);

  // A key without privilege refuses the whole call before the role changes, unless it is to be passed over.
  VARIANT remove = Keys({u"_WF_DISPATCH"});
  VARIANT unknown = Keys({u"_NO_SUCH_PRIVILEGE"});
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, environment_->SetRolePrivileges(role.Get(), remove, unknown, 0));
  EXPECT_TRUE(Holds(editors.Get(), u"_WF_DISPATCH"));
  ASSERT_EQ(S_OK, environment_->SetRolePrivileges(role.Get(), remove, unknown, 2)) << Text();
  EXPECT_FALSE(Holds(editors.Get(), u"_WF_DISPATCH"));
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_VIEWRENDITION"));
  VariantClear(&remove);
  VariantClear(&unknown);

  // Replacing with nothing takes every privilege; the role may be named by its ID text too.
  BStr id;
  ASSERT_EQ(S_OK, editors->GetIDText(&id));
  ASSERT_EQ(S_OK, environment_->SetRolePrivileges(VariantValue(id.Get()).Get(), VARIANT{}, VARIANT{}, 1)) << Text();
  LONG count = -1;
  ASSERT_EQ(S_OK, editors->GetChildCount(kKsRoleGrantLink, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(E_INVALIDARG, environment_->SetRolePrivileges(VariantValue(static_cast<LONG>(1)).Get(), VARIANT{},
                                                          VARIANT{}, 0));
  EXPECT_EQ(E_INVALIDARG,
            environment_->SetRolePrivileges(role.Get(), VariantValue(u"_WF_DISPATCH").Get(), VARIANT{}, 0));
}

TEST_F(EnvironmentSettings, SecurityIsSetOnTheWholeConfiguration) {
  ComPtr<IDispatch> type;
  ASSERT_EQ(S_OK, environment_->NewDocumentType(BStr(u"Drawing"), &type)) << Text();
  ComPtr<IKSObject> drawing = Child(root_.Get(), kKsDocumentTypesLink, u"Drawing");
  ASSERT_TRUE(drawing);
  const VariantValue descriptor = KsTestDescriptor(KsTestIds(u"O:SYG:SYD:(A;;GA;;;WD)"));
  ASSERT_EQ(S_OK, environment_->SetSecurity(descriptor.Get())) << Text();
  for (IKSObject* object : {root_.Get(), drawing.Get()}) {
    VariantValue read;
    ASSERT_EQ(S_OK, As<IKSObjectSecurity>(object, IID_IKSObjectSecurity)->GetObjectDescriptor(read.Ptr())) << Text();
    EXPECT_EQ(descriptor.Type(), read.Type());
  }
}

TEST_F(EnvironmentSettings, OnlyAnAccountThatMayChangeTheConfigurationChangesIt) {
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  for (auto [uid, expected] : {std::tuple{kTestBob, E_ACCESSDENIED}, std::tuple{kTestAlice, S_OK}}) {
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    ASSERT_TRUE(environment);
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, environment->get_EnableRenditions(&flag)) << Text();  // reading is open
    EXPECT_EQ(expected, environment->put_EnableRenditions(VARIANT_TRUE)) << uid;
    EXPECT_EQ(expected, environment->UpdateLastChanged()) << uid;
    VARIANT add = Keys({u"_WF_DISPATCH"});
    EXPECT_EQ(expected, environment->SetRolePrivileges(VariantValue(u"Readers").Get(), VARIANT{}, add, 0)) << uid;
    VariantClear(&add);
    // The switches decide how the whole vault is secured: the configuration right is not enough for them.
    EXPECT_EQ(E_ACCESSDENIED, environment->put_UseDocumentTypeSecurity(VARIANT_TRUE)) << uid;
    EXPECT_EQ(E_ACCESSDENIED, environment->put_UseRoleBasedSecurity(VARIANT_TRUE)) << uid;
    EXPECT_EQ(E_ACCESSDENIED, environment->put_UseVisibilityFilter(VARIANT_TRUE)) << uid;
  }
}

// The redline layers are the configuration's: every account reads them, only one that may change the
// configuration writes them; a reader gets a stream for reading only.
TEST_F(EnvironmentSettings, RedlineLayersAreReadByAllAndWrittenByTheConfigurationsAccount) {
  EXPECT_EQ(E_INVALIDARG, environment_->get_RedlineLayers(nullptr));
  ComPtr<IKSEDMEnvironment16> unbound;
  ASSERT_EQ(S_OK, edm::CKSEDMEnvironment::CreateInstanceDirect(nullptr, &unbound));
  IUnknown* poisoned = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, unbound->get_RedlineLayers(&poisoned));
  EXPECT_EQ(nullptr, poisoned);
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  const auto open = [&](uid_t uid, ComPtr<IKSSection>& section, ComPtr<IStream>& stream) {
    section = SectionOf(uid);
    ComPtr<IKSEDMEnvironment16> environment = section ? EnvironmentOf(section.Get()) : nullptr;
    ComPtr<IUnknown> raw;
    const HRESULT hr = environment ? environment->get_RedlineLayers(&raw) : E_FAIL;
    stream = As<IStream>(raw.Get(), IID_IStream);
    return hr;
  };
  ComPtr<IKSSection> section;
  ComPtr<IStream> stream;
  // Nothing was written yet: a reader finds no stream.
  EXPECT_EQ(KSOM_E_NOSTORAGE, open(kTestBob, section, stream));
  ASSERT_EQ(S_OK, open(kTestAlice, section, stream)) << Text();
  ASSERT_TRUE(stream);
  const char layers[] = "Markup;Review";
  ULONG written = 0;
  ASSERT_EQ(S_OK, stream->Write(layers, sizeof(layers), &written));
  stream.Reset();
  ASSERT_EQ(S_OK, section->Commit()) << Text();
  ASSERT_EQ(S_FALSE, open(kTestBob, section, stream)) << Text();
  ASSERT_TRUE(stream);
  char read[sizeof(layers)] = {};
  ULONG count = 0;
  ASSERT_EQ(S_OK, stream->Read(read, sizeof(read), &count));
  EXPECT_EQ(sizeof(layers), count);
  EXPECT_STREQ(layers, read);
  EXPECT_TRUE(FAILED(stream->Write(layers, 1, &written)));
}

}  // namespace
