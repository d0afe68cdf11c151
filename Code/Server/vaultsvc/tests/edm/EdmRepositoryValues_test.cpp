// The repository's value services on a vault with the document model's schema: distinct values of documents'
// and folders' properties, whether a value is free, search scopes from ID texts (a folder standing for its
// documents) and the rows of a table view that meet conditions.
#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

constexpr char16_t kNamePath[] = u"CommonPropertySet._DISPLAYNAME";

class RepositoryValues : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    // Documents left out of a question are given as the model's documents.
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&edm::CKSDocument::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsDocumentClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie_));
    MarkFolder(rootFolder_.Get(), true);
    a_ = Folder(rootFolder_.Get(), u"A");
    b_ = Folder(a_.Get(), u"B");
    report_ = Document(a_.Get(), u"Report");
    plan_ = Document(a_.Get(), u"Plan");
    otherPlan_ = Document(b_.Get(), u"Plan");
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get()));
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"CommonPropertySet").Get(), &set)) << Text();
    ASSERT_EQ(S_OK, set->GetPropertyDef(BStr(u"_DISPLAYNAME").Get(), &nameDef_)) << Text();
  }
  void TearDown() override {
    nameDef_.Reset();
    repository_.Reset();
    a_.Reset();
    b_.Reset();
    report_.Reset();
    plan_.Reset();
    otherPlan_.Reset();
    CoRevokeClassObject(cookie_);
    DocumentModelTest::TearDown();
  }
  // Folders and documents as the file-system model marks them.
  static void MarkFolder(IKSObject* object, bool folder) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 0, BStr(u"KSFSObjectPropertySet._ISFOLDER").Get(),
                                           VariantValue(folder).Get()))
        << Text();
  }
  ComPtr<IKSObject> Folder(IKSObject* parent, const char16_t* name) {
    ComPtr<IKSObject> folder = FolderIn(parent, name);
    MarkFolder(folder.Get(), true);
    return folder;
  }
  ComPtr<IKSObject> Document(IKSObject* parent, const char16_t* name) {
    ComPtr<IKSObject> document = DocumentIn(parent, name);
    MarkFolder(document.Get(), false);
    return document;
  }
  static std::set<std::u16string> Texts(const VariantValue& values) {
    std::set<std::u16string> texts;
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, values.Type());
    if (values.Type() != (VT_ARRAY | VT_VARIANT)) return texts;
    const SAFEARRAY* array = values.Get().parray;
    const auto* items = static_cast<const VARIANT*>(array->pvData);
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
      EXPECT_EQ(VT_BSTR, items[i].vt);
      if (items[i].vt == VT_BSTR) texts.insert(std::u16string(items[i].bstrVal, SysStringLen(items[i].bstrVal)));
    }
    EXPECT_EQ(texts.size(), array->rgsabound[0].cElements);  // each value once
    return texts;
  }
  static VariantValue IdArray(std::initializer_list<IKSObject*> objects) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(objects.size()));
    LONG i = 0;
    for (IKSObject* object : objects) {
      BStr id;
      EXPECT_EQ(S_OK, object->GetIDText(&id));
      EXPECT_EQ(S_OK, SafeArrayPutElement(array, &i, id.Get()));
      ++i;
    }
    VariantValue value;
    value.Ptr()->vt = VT_ARRAY | VT_BSTR;
    value.Ptr()->parray = array;
    return value;
  }
  static LONG CountOf(IDispatch* query) {
    ComPtr<IKSObjectQuery> objects;
    EXPECT_EQ(S_OK, query->QueryInterface(IID_IKSObjectQuery, reinterpret_cast<void**>(&objects)));
    LONG count = -1;
    if (objects) {
      EXPECT_EQ(S_OK, objects->get_Count(&count));
    }
    return count;
  }
  DWORD cookie_ = 0;
  ComPtr<IKSObject> a_, b_, report_, plan_, otherPlan_;
  ComPtr<DKSPropertyDef2> nameDef_;
  ComPtr<CKSDocumentRepository> repository_;
};

// Documents and folders each name a value once, whatever number of them hold it.
TEST_F(RepositoryValues, DistinctValuesNameEachValueOnce) {
  VariantValue documents, folders, inA;
  ASSERT_EQ(S_OK, repository_->GetDistinctValues2(nameDef_.Get(), VARIANT_TRUE, 0, documents.Ptr())) << Text();
  EXPECT_EQ((std::set<std::u16string>{u"Report", u"Plan"}), Texts(documents));
  ASSERT_EQ(S_OK, repository_->GetDistinctValuesForFolders(nameDef_.Get(), 0, folders.Ptr())) << Text();
  EXPECT_EQ((std::set<std::u16string>{u"Vault", u"A", u"B"}), Texts(folders));
  // A folder in the scope stands for the documents filed directly in it.
  ASSERT_EQ(S_OK, repository_->GetDistinctValuesEx(IdArray({b_.Get(), report_.Get()}).Get(), BStr(kNamePath).Get(),
                                                   VARIANT_TRUE, inA.Ptr()))
      << Text();
  EXPECT_EQ((std::set<std::u16string>{u"Report", u"Plan"}), Texts(inA));
  VariantValue none;
  EXPECT_EQ(E_INVALIDARG,
            repository_->GetDistinctValuesEx(VariantValue(LONG{3}).Get(), BStr(kNamePath).Get(), 0, none.Ptr()));
  EXPECT_EQ(E_POINTER, repository_->GetDistinctValuesEx(IdArray({}).Get(), nullptr, 0, none.Ptr()));
  EXPECT_EQ(E_INVALIDARG, repository_->GetDistinctValues2(nullptr, 0, 0, none.Ptr()));
  EXPECT_EQ(E_POINTER, repository_->GetDistinctValuesForFolders(nullptr, 0, none.Ptr()));
}

TEST_F(RepositoryValues, AValueIsUniqueWhenNoOtherObjectHoldsIt) {
  const VariantValue path(kNamePath);
  VARIANT definition;
  definition.vt = VT_DISPATCH;
  definition.pdispVal = nameDef_.Get();
  const VariantValue byDefinition(definition);
  BStr report(u"Report");
  BSTR reportText = report.Get();
  VARIANT reference;
  reference.vt = VT_BYREF | VT_BSTR;
  reference.pbstrVal = &reportText;
  const struct Case {
    const char* what;
    VariantValue property;
    VariantValue value;
    IKSObject* excluded;
    bool folders;
    HRESULT expected;
    VARIANT_BOOL unique;
  } cases[] = {
      {"a name two documents hold", path, VariantValue(u"Plan"), nullptr, false, S_OK, VARIANT_FALSE},
      {"one of them left out", path, VariantValue(u"Plan"), plan_.Get(), false, S_OK, VARIANT_FALSE},
      {"the only holder left out", byDefinition, VariantValue(u"Report"), report_.Get(), false, S_OK, VARIANT_TRUE},
      {"a name no document holds", path, VariantValue(u"Memo"), nullptr, false, S_OK, VARIANT_TRUE},
      {"a value by reference", path, VariantValue(reference), nullptr, false, S_OK, VARIANT_FALSE},
      {"a folder's name among documents", path, VariantValue(u"B"), nullptr, false, S_OK, VARIANT_TRUE},
      {"a folder's name among folders", path, VariantValue(u"B"), nullptr, true, S_OK, VARIANT_FALSE},
      {"a property of no kind", VariantValue(LONG{1}), VariantValue(u"B"), nullptr, true, E_INVALIDARG,
       VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> excluded;
    if (c.excluded) {
      ASSERT_EQ(S_OK, c.excluded->GetTypedObject(&excluded)) << Text();
    }
    VARIANT_BOOL unique = VARIANT_TRUE;
    const HRESULT hr =
        c.folders ? repository_->get_IsUniqueValueForFolders(c.property.Get(), c.value.Get(), excluded.Get(), &unique)
                  : repository_->get_IsUniqueValue(c.property.Get(), c.value.Get(), excluded.Get(), &unique);
    EXPECT_EQ(c.expected, hr) << Text();
    EXPECT_EQ(c.unique, unique);
  }
  VARIANT_BOOL unique = VARIANT_TRUE;
  EXPECT_EQ(E_INVALIDARG, repository_->get_IsUniqueValue(path.Get(), VariantValue().Get(), nullptr, &unique));
  EXPECT_EQ(E_POINTER, repository_->get_IsUniqueValue(path.Get(), path.Get(), nullptr, nullptr));
}

TEST_F(RepositoryValues, AScopeOfIdsHoldsTheDocumentsAndTheDocumentsOfTheFolders) {
  ComPtr<IDispatch> scope;
  ASSERT_EQ(S_OK, repository_->SearchScopeFromDocuments(IdArray({a_.Get(), otherPlan_.Get()}).Get(), &scope))
      << Text();
  EXPECT_EQ(3, CountOf(scope.Get()));  // Report and Plan in A (not B, a folder), and B's Plan
  EXPECT_EQ(E_INVALIDARG, repository_->SearchScopeFromDocuments(VariantValue(u"x").Get(), &scope));
  EXPECT_FALSE(scope);
  EXPECT_EQ(E_POINTER, repository_->SearchScopeFromDocuments(IdArray({}).Get(), nullptr));
}

// The rows of a table view that meet the conditions, any or all of them.
TEST_F(RepositoryValues, ATableViewIsFilteredByConditions) {
  ComPtr<IKSObjectQuery> all, documents;
  ASSERT_EQ(S_OK, section_->CreateQuery(0, 1, &all)) << Text();
  ASSERT_EQ(S_OK, all->Navigate1(kKsDocumentContainmentLink, 1, &documents)) << Text();
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, section_->CreateTableViewCollection(1, &made)) << Text();
  ComPtr<IKSTableViewCollectionWrite> writer;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSTableViewCollectionWrite, reinterpret_cast<void**>(&writer)));
  ASSERT_EQ(S_OK, writer->Fill(documents.Get(), nullptr, -1)) << Text();
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&view)));
  const BStr name(kNamePath);
  BSTR names[] = {name.Get(), name.Get()};
  LONG operators[] = {1, 1};
  const VariantValue plan(u"Plan"), report(u"Report");
  VARIANT values[] = {plan.Get(), report.Get()};
  const struct Case {
    VARIANT_BOOL any;
    LONG count;
    LONG rows;
  } cases[] = {{VARIANT_FALSE, 1, 2}, {VARIANT_TRUE, 2, 3}, {VARIANT_FALSE, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ComPtr<IDispatch> result;
    ASSERT_EQ(S_OK, repository_->GetFilteredTableView(view.Get(), c.any, c.count, names, operators, values, nullptr,
                                                      -1, &result))
        << Text();
    ComPtr<IKSTableView> rows;
    ASSERT_EQ(S_OK, result->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)));
    LONG count = -1;
    ASSERT_EQ(S_OK, rows->get_RowCount(&count));
    EXPECT_EQ(c.rows, count);
  }
  ComPtr<IDispatch> result;
  EXPECT_EQ(E_INVALIDARG, repository_->GetFilteredTableView(view.Get(), 0, 0, names, operators, values, nullptr, -1,
                                                            &result));
  EXPECT_EQ(E_INVALIDARG, repository_->GetFilteredTableView(view.Get(), 0, kMaxFilterConditions + 1, names,
                                                            operators, values, nullptr, -1, &result));
  EXPECT_EQ(E_POINTER, repository_->GetFilteredTableView(view.Get(), 0, 1, nullptr, operators, values, nullptr, -1,
                                                         &result));
}

TEST_F(RepositoryValues, AClosedRepositoryHasNoValues) {
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  VariantValue values;
  VARIANT_BOOL unique = VARIANT_TRUE;
  ComPtr<IDispatch> scope;
  const VariantValue path(kNamePath);
  const struct Case {
    const char* name;
    std::function<HRESULT()> call;
  } cases[] = {
      {"GetDistinctValues2", [&] { return closed->GetDistinctValues2(nameDef_.Get(), 0, 0, values.Ptr()); }},
      // The folders' values need the vault as well: refused, not a crash.
      {"GetDistinctValuesForFolders",
       [&] { return closed->GetDistinctValuesForFolders(nameDef_.Get(), 0, values.Ptr()); }},
      {"GetDistinctValuesEx",
       [&] { return closed->GetDistinctValuesEx(IdArray({}).Get(), BStr(kNamePath).Get(), 0, values.Ptr()); }},
      {"IsUniqueValue", [&] { return closed->get_IsUniqueValue(path.Get(), path.Get(), nullptr, &unique); }},
      {"IsUniqueValueForFolders",
       [&] { return closed->get_IsUniqueValueForFolders(path.Get(), path.Get(), nullptr, &unique); }},
      {"SearchScopeFromDocuments", [&] { return closed->SearchScopeFromDocuments(IdArray({}).Get(), &scope); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, c.call());
  }
}

}  // namespace
