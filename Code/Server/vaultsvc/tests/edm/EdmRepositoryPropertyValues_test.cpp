// Many property values of one object in one call through the repository: the extended load names each property
// by "<set>.<name>" text, definition ID text or schema object and reports what it cannot name per entry; the saves
// write through the open section. The object is a folder of the model on a vault with the document model's schema.
#include "repository/CKSDocumentRepository.h"
#include "folder/CKSFolder.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>

#include <vector>

namespace {

constexpr char16_t kNameText[] = u"CommonPropertySet._DISPLAYNAME";
// A text property of the file-system set that a folder's value writes leave alone.
constexpr char16_t kImportedText[] = u"KSFSObjectPropertySet._IMPORTEDFROM";

class RepositoryPropertyValues : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSFolder::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsFolderClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie_));
    ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
    ASSERT_EQ(S_OK, a->GetTypedObject(&folder_)) << Text();
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get()));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"CommonPropertySet").Get(), &commonSet_)) << Text();
    ASSERT_EQ(S_OK, commonSet_->GetPropertyDef(BStr(u"_DISPLAYNAME").Get(), &nameDef_)) << Text();
  }
  void TearDown() override {
    nameDef_.Reset();
    commonSet_.Reset();
    folder_.Reset();
    repository_.Reset();
    CoRevokeClassObject(cookie_);
    DocumentModelTest::TearDown();
  }
  static VariantValue Texts(std::vector<const char16_t*> texts) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
      EXPECT_EQ(S_OK, SafeArrayPutElement(array, &i, BStr(texts[i]).Get()));
    }
    VariantValue value;
    value.Ptr()->vt = VT_ARRAY | VT_BSTR;
    value.Ptr()->parray = array;
    return value;
  }
  static VariantValue Values(std::vector<VariantValue> values, LONG lower = 0) {
    SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
      LONG at = lower + i;
      EXPECT_EQ(S_OK, SafeArrayPutElement(array, &at, values[i].Ptr()));
    }
    VariantValue value;
    value.Ptr()->vt = VT_ARRAY | VT_VARIANT;
    value.Ptr()->parray = array;
    return value;
  }
  static std::vector<VariantValue> Entries(const VariantValue& values) {
    std::vector<VariantValue> entries;
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, values.Type());
    if (values.Type() != (VT_ARRAY | VT_VARIANT)) return entries;
    const auto* items = static_cast<const VARIANT*>(values.Get().parray->pvData);
    for (ULONG i = 0; i < values.Get().parray->rgsabound[0].cElements; ++i) entries.emplace_back(items[i]);
    return entries;
  }
  static std::u16string TextOf(const VariantValue& value) {
    return value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal, SysStringLen(value.Get().bstrVal)) : u"?";
  }
  std::u16string LoadImported(CKSDocumentRepository* repository) {
    VariantValue list = Texts({kImportedText}), values;
    EXPECT_EQ(S_OK, repository->LoadPropertyValuesEx(folder_.Get(), list.Ptr(), 0, values.Ptr())) << Text();
    const std::vector<VariantValue> entries = Entries(values);
    return entries.size() == 1 ? TextOf(entries[0]) : u"?";
  }
  DWORD cookie_ = 0;
  ComPtr<IDispatch> folder_;
  ComPtr<IKSPropertySet> commonSet_;
  ComPtr<DKSPropertyDef2> nameDef_;
  ComPtr<CKSDocumentRepository> repository_;
};

// A text naming no set or no property, or without a point, reads as "not found" in its own entry.
TEST_F(RepositoryPropertyValues, TheExtendedLoadReportsWhatItCannotNamePerEntry) {
  for (LONG options : {0L, 2L}) {
    SCOPED_TRACE(options);
    VariantValue list = Texts({kNameText, u"NoSuchSet._X", u"nodot"}), values;
    ASSERT_EQ(S_OK, repository_->LoadPropertyValuesEx(folder_.Get(), list.Ptr(), options, values.Ptr())) << Text();
    const std::vector<VariantValue> entries = Entries(values);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(u"A", TextOf(entries[0]));
    for (size_t i = 1; i < 3; ++i) {
      if (options == 2) {
        EXPECT_EQ(VT_NULL, entries[i].Type());
      } else {
        ASSERT_EQ(VT_ERROR, entries[i].Type());
        EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, entries[i].Get().scode);
      }
    }
  }
}

// The same property named by a definition ID text, a definition object or its property set.
TEST_F(RepositoryPropertyValues, PropertiesAreNamedByIdTextsAndSchemaObjects) {
  BStr id;
  ASSERT_EQ(S_OK, nameDef_->get_ID(&id));
  VariantValue byId = Texts({id.Get()}), values;
  ASSERT_EQ(S_OK, repository_->LoadPropertyValuesEx(folder_.Get(), byId.Ptr(), 4, values.Ptr())) << Text();
  std::vector<VariantValue> entries = Entries(values);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(u"A", TextOf(entries[0]));
  VARIANT definition;
  definition.vt = VT_DISPATCH;
  definition.pdispVal = nameDef_.Get();
  VariantValue byDefinition(definition);
  ASSERT_EQ(S_OK, repository_->LoadPropertyValuesEx(folder_.Get(), byDefinition.Ptr(), 0, values.Ptr())) << Text();
  entries = Entries(values);
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(u"A", TextOf(entries[0]));
  VARIANT set;
  set.vt = VT_DISPATCH;
  set.pdispVal = commonSet_.Get();
  VariantValue bySet(set);
  ASSERT_EQ(S_OK, repository_->LoadPropertyValuesEx(folder_.Get(), bySet.Ptr(), 0, values.Ptr())) << Text();
  entries = Entries(values);
  EXPECT_GT(entries.size(), 1u);
  bool named = false;
  for (const VariantValue& entry : entries) named = named || (entry.Type() == VT_BSTR && TextOf(entry) == u"A");
  EXPECT_TRUE(named);
}

// A list that names nothing is refused, whether empty, of two dimensions or without its array.
TEST_F(RepositoryPropertyValues, AListThatNamesNothingIsRefused) {
  VariantValue empty = Texts({}), values;
  EXPECT_EQ(E_INVALIDARG, repository_->LoadPropertyValuesEx(folder_.Get(), empty.Ptr(), 0, values.Ptr()));
  SAFEARRAYBOUND bounds[2] = {{1, 0}, {1, 0}};
  VariantValue square;
  square.Ptr()->vt = VT_ARRAY | VT_BSTR;
  square.Ptr()->parray = SafeArrayCreate(VT_BSTR, 2, bounds);
  EXPECT_EQ(E_INVALIDARG, repository_->LoadPropertyValuesEx(folder_.Get(), square.Ptr(), 0, values.Ptr()));
  VARIANT missing;
  missing.vt = VT_ARRAY | VT_BSTR;
  missing.parray = nullptr;
  EXPECT_EQ(E_INVALIDARG, repository_->LoadPropertyValuesEx(folder_.Get(), &missing, 0, values.Ptr()));
  VariantValue number(LONG{1});
  EXPECT_EQ(E_INVALIDARG, repository_->LoadPropertyValuesEx(folder_.Get(), number.Ptr(), 0, values.Ptr()));
  EXPECT_EQ(VT_EMPTY, values.Type());
  EXPECT_EQ(E_INVALIDARG, repository_->LoadPropertyValuesEx(nullptr, empty.Ptr(), 0, values.Ptr()));
}

// The saves write through the open section; the extended load needs no open vault in the repository it is called
// on.
TEST_F(RepositoryPropertyValues, SavedValuesAreReadBack) {
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet").Get(), &set)) << Text();
  ComPtr<DKSPropertyDef2> imported;
  ASSERT_EQ(S_OK, set->GetPropertyDef(BStr(u"_IMPORTEDFROM").Get(), &imported)) << Text();
  VARIANT definition;
  definition.vt = VT_DISPATCH;
  definition.pdispVal = imported.Get();
  VariantValue byDefinition(definition), values = Values({VariantValue(u"B")});
  ASSERT_EQ(S_OK, repository_->SavePropertyValuesEx(folder_.Get(), byDefinition.Ptr(), 0, values.Ptr())) << Text();
  EXPECT_EQ(u"B", LoadImported(repository_.Get()));
  VariantValue list = Texts({kImportedText}), fromOne = Values({VariantValue(u"D")}, 1);
  EXPECT_EQ(E_INVALIDARG, repository_->SavePropertyValuesEx(folder_.Get(), list.Ptr(), 0, fromOne.Ptr()));
  VariantValue number(LONG{1});
  EXPECT_EQ(E_INVALIDARG, repository_->SavePropertyValuesEx(folder_.Get(), number.Ptr(), 0, values.Ptr()));
  EXPECT_EQ(E_POINTER, repository_->SavePropertyValuesEx(folder_.Get(), list.Ptr(), 0, nullptr));
  EXPECT_EQ(u"B", LoadImported(repository_.Get()));

  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  EXPECT_EQ(u"B", LoadImported(closed.Get()));
  VariantValue plain;
  LONG count = 0;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->LoadPropertyValues(folder_.Get(), list.Ptr(), &count, plain.Ptr()));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->SavePropertyValuesEx(folder_.Get(), list.Ptr(), 0, values.Ptr()));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->SavePropertyValues(folder_.Get(), list.Ptr(), values.Ptr(), nullptr));
}

// A text list names the properties by "<set>.<name>" or, with option 4, by definition ID texts; either saves. The
// set "Plant" is made in this very section and carried by the folder class, as an administrator adds a type's own
// properties and a client writes them before anything is committed.
TEST_F(RepositoryPropertyValues, TextListsSaveByNameAndById) {
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSPropertySet> plant;
  ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Plant"), &plant)) << Text();
  ComPtr<IKSPropertySet2> typed;
  ASSERT_EQ(S_OK, plant->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed)));
  ComPtr<DKSPropertyDef2> site;
  ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Site"), 2, 1, &site)) << Text();
  ComPtr<IKSClass> folders;
  ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder"), &folders)) << Text();
  ComPtr<IDispatch> sets;
  ASSERT_EQ(S_OK, folders->get_PropertySets(&sets)) << Text();
  ComPtr<IKSTableViewCollection> classSets;
  ASSERT_EQ(S_OK, sets->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&classSets)));
  VARIANT item, missing;
  item.vt = VT_DISPATCH;
  item.pdispVal = plant.Get();
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  ASSERT_EQ(S_OK, classSets->Add(item, missing, missing, missing)) << Text();

  ComPtr<IKSPropertySet> fsSet;
  ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet").Get(), &fsSet)) << Text();
  ComPtr<DKSPropertyDef2> imported;
  ASSERT_EQ(S_OK, fsSet->GetPropertyDef(BStr(u"_IMPORTEDFROM").Get(), &imported)) << Text();
  BStr importedId, siteId;
  ASSERT_EQ(S_OK, imported->get_ID(&importedId));
  ASSERT_EQ(S_OK, site->get_ID(&siteId));
  const struct Case {
    const char* form;
    std::vector<const char16_t*> list;
    LONG options;
    const char16_t* value;
  } cases[] = {
      {"names", {kImportedText, u"Plant.Site"}, 0, u"by name"},
      {"ID texts", {importedId.Get(), siteId.Get()}, 4, u"by ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    VariantValue list = Texts(c.list), values = Values({VariantValue(c.value), VariantValue(c.value)});
    ASSERT_EQ(S_OK, repository_->SavePropertyValuesEx(folder_.Get(), list.Ptr(), c.options, values.Ptr())) << Text();
    VariantValue names = Texts({kImportedText, u"Plant.Site"}), read;
    ASSERT_EQ(S_OK, repository_->LoadPropertyValuesEx(folder_.Get(), names.Ptr(), 0, read.Ptr())) << Text();
    const std::vector<VariantValue> entries = Entries(read);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(c.value, TextOf(entries[0]));
    EXPECT_EQ(c.value, TextOf(entries[1]));
  }
}

// The plain load is the section's: the values of a property set's properties.
TEST_F(RepositoryPropertyValues, ThePlainLoadIsTheSections) {
  VARIANT set;
  set.vt = VT_DISPATCH;
  set.pdispVal = commonSet_.Get();
  VariantValue bySet(set), values;
  LONG count = 0;
  ASSERT_EQ(S_OK, repository_->LoadPropertyValues(folder_.Get(), bySet.Ptr(), &count, values.Ptr())) << Text();
  EXPECT_EQ(-1, count);
  EXPECT_GT(Entries(values).size(), 1u);
  EXPECT_EQ(E_INVALIDARG, repository_->LoadPropertyValues(folder_.Get(), nullptr, &count, values.Ptr()));
}

}  // namespace
