// What only an account that may change the vault's configuration makes, tried as alice (who may) and bob (who may
// open and edit the vault's objects, but not change the configuration): objects of the configuration's classes made
// straight through a section.
#include "AccountWritesTestSupport.h"
#include "EnvironmentModelTest.h"
#include "fieldpath/KsFieldPathClasses.h"
#include "worktemplate/CKSWorkPackageState.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsFieldPath.h>
#include <vaultsvc/KsWorkTemplate.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class ConfigurationWrites : public EnvironmentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnvironmentModelTest::SetUp());
    edm::KsRegisterFieldPathClasses(cookies_);
  }
  static std::u16string Str(BSTR text) { return text ? std::u16string(text) : u""; }
  static std::u16string Number(LONG value) { return Utf8ToWide(std::to_string(value)); }
  static std::u16string Flag(VARIANT_BOOL value) { return value ? u"1" : u"0"; }
  static LONG CountOf(IUnknown* collection) {
    LONG count = -1;
    ComPtr<IKSTableViewCollection> typed = As<IKSTableViewCollection>(collection, IID_IKSTableViewCollection);
    if (typed) typed->get_Count(&count);
    return count;
  }
  static GUID IdOf(IUnknown* model) {
    GUID id{};
    EXPECT_EQ(S_OK, PersistentOf(model)->GetID(&id));
    return id;
  }
  // Removes the item of key from the live list list (an IDispatch a getter handed out).
  static HRESULT RemoveFrom(IDispatch* list, const char16_t* key) {
    ComPtr<IKSTableViewCollection> typed = As<IKSTableViewCollection>(list, IID_IKSTableViewCollection);
    return typed ? typed->Remove(VariantValue(key).Get()) : E_NOINTERFACE;
  }
  // A work-area template "Review" with the states "Open" (initial), "Done" and "Spare", the transition "Finish"
  // from "Open" to "Done", and a second template "Sub", made through the environment.
  ComPtr<IKSMetaStore> MetaStore() {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    return metaStore;
  }
  template <class Face>
  void ExpectOnlyAliceWrites(REFGUID id, REFIID iid, const std::vector<KsTestWriteRow<Face>>& rows,
                             const std::function<std::u16string(Face*)>& read) {
    KsTestExpectOnlyAliceWrites<Face>(store_.Get(), id, iid, rows, read);
  }
};

// The section makes objects of the configuration's classes (the document model's and the schema's own kinds) only
// for one who may change the configuration, whichever way they are asked for: bob is refused each, alice makes each.
// The objects accounts make as they work are bob's to make as well.
TEST_F(ConfigurationWrites, TheConfigurationsObjectsAreMadeThroughASectionOnlyByWhoMayChangeIt) {
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  const struct {
    const char16_t* className;  // null: the schema's kind
    LONG kind;
    bool configuration;
  } rows[] = {
      {u"KSDocumentType", 0, true},      {u"KSWorkflowDef", 0, true},          {u"KSWorkflowState", 0, true},
      {u"KSWorkflowTransition", 0, true}, {u"ICProjectDefinition", 0, true},   {u"ICProjectWorkflowState", 0, true},
      {u"KSWorkPackageTemplate", 0, true}, {u"KSFieldPathDefinition", 0, true}, {u"KSFieldPathLevel", 0, true},
      {u"KSFolderType", 0, true},        {u"KSNavigationView", 0, true},       {u"KSDocRefType", 0, true},
      {nullptr, 2, true},  // classes
      {nullptr, 4, true},  // property sets
      {nullptr, 8, true},  // privileges
      {nullptr, 9, true},  // user roles
      {nullptr, 11, true},  // lookup lists
      {nullptr, 13, true},  // field-path lists
      {u"KSDocument", 0, false},         {u"KSFolder", 0, false},              {u"KSStoredSearchQuery", 0, false},
      {u"KSSelection", 0, false},        {u"KSDocumentTemplate", 0, false},    {u"KSWorkPackageState", 0, false},
      {u"KSPropertyFilter", 0, false},
      {nullptr, 3, false},  // property definitions
      {nullptr, 7, false},  // contexts
  };
  for (const uid_t uid : {kTestBob, kTestAlice}) {
    SCOPED_TRACE(uid == kTestBob ? "bob" : "alice");
    // One section for every row: nothing of it is committed.
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    for (const auto& row : rows) {
      SCOPED_TRACE(row.className ? WideToUtf8(row.className) : "kind " + std::to_string(row.kind));
      ComPtr<IKSObject> made;
      HRESULT hr = E_UNEXPECTED;
      if (row.className) {
        ComPtr<IKSClass> cls;
        ASSERT_EQ(S_OK, metaStore->GetClass(BStr(row.className), &cls)) << Text();
        hr = section->CreateObject(cls.Get(), 0, &made);
      } else {
        GUID classId{};
        ASSERT_EQ(S_OK, As<IKSExtendedMetaStore>(metaStore.Get(), IID_IKSExtendedMetaStore)
                            ->GetBootstrapClassID(row.kind, &classId)) << Text();
        hr = As<IKSExtendedSection>(section.Get(), IID_IKSExtendedSection)->CreateObjectEx(classId, 0, &made);
      }
      const bool refused = row.configuration && uid == kTestBob;
      EXPECT_EQ(refused ? E_ACCESSDENIED : S_OK, hr) << Text();
      EXPECT_EQ(refused, made == nullptr);
    }
  }
}

}  // namespace
