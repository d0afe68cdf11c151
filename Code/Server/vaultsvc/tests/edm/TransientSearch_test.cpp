// Transient searches: the repository hands out a document search query and a folder search query kept in memory,
// the client adds transient property filters and settings, and the repository executes them against the documents
// and folders of a real vault as it executes stored queries. Also the settings' defaults and bounds, the filters'
// names and lookup, and the values a transient filter keeps.
#include "repository/CKSDocumentRepository.h"
#include "transient/CNonPersistPropFilter.h"
#include "edm/KsEdmCodes.h"
#include "WorkflowTestModel.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsTransient.h>
#include <vaultsvc/KsedmRepository.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::u16string>;

constexpr LONG kEqual = 1, kGreater = 5;

// The vault:  \ (root folder)
//               Projects (count 10): A (count 1), B (count 2)
//                 Sub: C (count 3)
//               Archive (count 20): D (count 4)
class TransientSearchTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root));
    ComPtr<IKSObject> top = Folder(root.Get(), NewFolder(u"Root"), kKsRootFolderLink);
    ComPtr<IKSObject> projects = Folder(top.Get(), NewFolder(u"Projects"), kKsFolderContainmentLink, 10);
    ComPtr<IKSObject> sub = Folder(projects.Get(), NewFolder(u"Sub"));
    ComPtr<IKSObject> archive = Folder(top.Get(), NewFolder(u"Archive"), kKsFolderContainmentLink, 20);
    Document(projects.Get(), u"A", 1);
    Document(projects.Get(), u"B", 2);
    Document(sub.Get(), u"C", 3);
    Document(archive.Get(), u"D", 4);
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get())) << Text();
    face_ = As<IKSDocumentRepository31>(static_cast<IKSDocumentRepository31*>(repository_.Get()),
                                        IID_IKSDocumentRepository31);
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, face_->NewSearchQuery(&made)) << RepositoryText();
    query_ = As<IKSSearchQuery>(made.Get(), IID_IKSSearchQuery);
    made.Reset();
    ASSERT_EQ(S_OK, face_->NewFolderSearchQuery(&made)) << RepositoryText();
    folderQuery_ = As<IKSFolderSearchQuery2>(made.Get(), IID_IKSFolderSearchQuery2);
    ASSERT_TRUE(query_ && folderQuery_);
  }
  void TearDown() override {
    query_.Reset();
    folderQuery_.Reset();
    face_.Reset();
    repository_.Reset();
    WorkflowModelTest::TearDown();
  }
  ComPtr<IKSObject> Folder(IKSObject* parent, ComPtr<IKSObject> folder, const GUID& link = kKsFolderContainmentLink,
                           LONG count = 0) {
    EXPECT_EQ(S_OK, parent->AddRelation(nullptr, folder.Get(), link, 0)) << Text();
    EXPECT_EQ(S_OK, SetAttribute(folder.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(true).Get()));
    if (count) { EXPECT_EQ(S_OK, SetAttribute(folder.Get(), u"Plans.Count", VariantValue(count).Get())) << Text(); }
    return folder;
  }
  void Document(IKSObject* folder, const char16_t* name, LONG count) {
    ComPtr<IKSObject> document = NewObject(documentClass_.Get(), name);
    EXPECT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0));
    EXPECT_EQ(S_OK, SetAttribute(document.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(false).Get()));
    EXPECT_EQ(S_OK, SetAttribute(document.Get(), u"Plans.Count", VariantValue(count).Get())) << Text();
  }
  std::string RepositoryText() { return WideToUtf8(EdmDescription(repository_->Error())); }
  // A filter "Count <op> value" made through make (a query's NewPropertyFilter).
  template <class Make>
  ComPtr<IKSPropertyFilter> CountFilter(Make make, LONG op, LONG value) {
    ComPtr<IKSPropertyFilter> filter = make();
    EXPECT_TRUE(filter);
    if (!filter) return filter;
    EXPECT_EQ(S_OK, filter->putref_PropertyDef(Def(u"Count"))) << Text();
    EXPECT_EQ(S_OK, filter->put_Operator(op));
    EXPECT_EQ(S_OK, filter->put_Value(VariantValue(value).Get()));
    return filter;
  }
  ComPtr<IKSPropertyFilter> DocumentFilter(LONG op, LONG value, const char16_t* name = nullptr) {
    return CountFilter(
        [&] {
          ComPtr<IDispatch> made;
          EXPECT_EQ(S_OK, query_->NewPropertyFilter(BStr(name), &made)) << Text();
          return As<IKSPropertyFilter>(made.Get(), IID_IKSPropertyFilter);
        },
        op, value);
  }
  ComPtr<IKSPropertyFilter> FolderFilter(LONG op, LONG value) {
    return CountFilter(
        [&] {
          ComPtr<IKSPropertyFilter> made;
          EXPECT_EQ(S_OK, folderQuery_->NewPropertyFilter(nullptr, &made)) << Text();
          return made;
        },
        op, value);
  }
  std::u16string NameOf(const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    return object ? DisplayName(object.Get()) : u"?";
  }
  Names Rows(IDispatch* view) {
    ComPtr<IKSTableView2> table = As<IKSTableView2>(view, IID_IKSTableView2);
    if (!table) return {u"<no view>"};
    LONG count = 0;
    EXPECT_EQ(S_OK, table->get_RowCount(&count));
    Names names;
    for (LONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, table->GetRowId(i, &id));
      names.push_back(NameOf(id));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  Names Execute() {
    ComPtr<IDispatch> result;
    EXPECT_EQ(S_OK, face_->ExecuteQuery(query_.Get(), nullptr, -1, nullptr, &result)) << RepositoryText();
    return Rows(result.Get());
  }
  Names ExecuteFolders() {
    ComPtr<IDispatch> result;
    EXPECT_EQ(S_OK, face_->ExecuteFolderQuery(folderQuery_.Get(), nullptr, -1, nullptr, &result))
        << RepositoryText();
    return Rows(result.Get());
  }
  static std::u16string Str(const BStr& text) { return std::u16string(text.View()); }

  ComPtr<CKSDocumentRepository> repository_;
  ComPtr<IKSDocumentRepository31> face_;
  ComPtr<IKSSearchQuery> query_;
  ComPtr<IKSFolderSearchQuery2> folderQuery_;
};

TEST_F(TransientSearchTest, ATransientQueryIsExecutedAsAStoredOneIs) {
  EXPECT_EQ((Names{u"A", u"B", u"C", u"D"}), Execute());
  DocumentFilter(kGreater, 1);
  EXPECT_EQ((Names{u"B", u"C", u"D"}), Execute());
  ASSERT_EQ(S_OK, As<IKSSearchArea>(query_.Get(), IID_IKSSearchArea)->put_SearchArea(1, BStr(u"\\Projects")));
  EXPECT_EQ((Names{u"B", u"C"}), Execute());
  ASSERT_EQ(S_OK, query_->put_Wildcard(BStr(u"C*")));
  EXPECT_EQ(Names{u"C"}, Execute());
  // Two filters combine with AND, or with OR when the query says so.
  ASSERT_EQ(S_OK, query_->put_Wildcard(BStr(u"")));
  ASSERT_EQ(S_OK, As<IKSSearchArea>(query_.Get(), IID_IKSSearchArea)->put_SearchArea(0, nullptr));
  DocumentFilter(kEqual, 4);
  EXPECT_EQ(Names{u"D"}, Execute());
  ASSERT_EQ(S_OK, As<IKSDocumentFilterEx>(query_.Get(), IID_IKSDocumentFilterEx)->put_LogicalOr(VARIANT_TRUE));
  EXPECT_EQ((Names{u"B", u"C", u"D"}), Execute());
}

TEST_F(TransientSearchTest, ATransientFolderQueryIsExecutedAsAStoredOneIs) {
  EXPECT_EQ((Names{u"Archive", u"Projects", u"Root", u"Sub"}), ExecuteFolders());
  ASSERT_EQ(S_OK, As<IKSSearchArea>(folderQuery_.Get(), IID_IKSSearchArea)->put_SearchArea(1, BStr(u"\\Projects")));
  EXPECT_EQ((Names{u"Projects", u"Sub"}), ExecuteFolders());
  ASSERT_EQ(S_OK, As<IKSSearchArea>(folderQuery_.Get(), IID_IKSSearchArea)->put_SearchArea(0, nullptr));
  FolderFilter(kGreater, 5);
  EXPECT_EQ((Names{u"Archive", u"Projects"}), ExecuteFolders());
  ASSERT_EQ(S_OK, folderQuery_->put_Wildcard(BStr(u"Ar*")));
  EXPECT_EQ(Names{u"Archive"}, ExecuteFolders());
}

TEST_F(TransientSearchTest, ANewQueryAnswersItsFacesWithTheirDefaults) {
  EXPECT_TRUE(As<IKSNonPersist>(query_.Get(), IID_IKSNonPersist));
  EXPECT_TRUE(As<IKSNonPersist>(folderQuery_.Get(), IID_IKSNonPersist));
  EXPECT_EQ(As<IKSFolderSearchQuery>(folderQuery_.Get(), IID_IKSFolderSearchQuery).Get(),
            static_cast<IKSFolderSearchQuery*>(folderQuery_.Get()));
  BStr text;
  EXPECT_EQ(S_FALSE, query_->get_Wildcard(&text));
  EXPECT_EQ(u"", Str(text));
  ComPtr<IKSSearchArea> area = As<IKSSearchArea>(query_.Get(), IID_IKSSearchArea);
  LONG value = -1;
  ASSERT_EQ(S_OK, area->get_SearchArea(&value));
  EXPECT_EQ(0, value);
  ComPtr<IKSFilterChangedDocuments> changed = As<IKSFilterChangedDocuments>(query_.Get(),
                                                                            IID_IKSFilterChangedDocuments);
  DATE since = 5;
  EXPECT_EQ(S_FALSE, changed->get_IncludeDocumentsChangedSince(&since));
  EXPECT_EQ(0, since);
  ASSERT_EQ(S_OK, changed->put_IncludeDocumentsChangedSince(0));
  EXPECT_EQ(S_OK, changed->get_IncludeDocumentsChangedSince(&since));
  EXPECT_EQ(0, since);
  ASSERT_EQ(S_OK, changed->put_IncludeDocumentsChangedSince(45000.5));
  EXPECT_EQ(S_OK, changed->get_IncludeDocumentsChangedSince(&since));
  EXPECT_EQ(45000.5, since);
  // An area outside 0-2 keeps nothing; a null path is kept as "".
  ASSERT_EQ(S_OK, area->put_SearchArea(1, BStr(u"\\Projects")));
  EXPECT_EQ(E_INVALIDARG, area->put_SearchArea(3, BStr(u"\\Other")));
  ASSERT_EQ(S_OK, area->get_SearchArea(&value));
  EXPECT_EQ(1, value);
  ASSERT_EQ(S_OK, area->get_LimitToFolderPath(&text));
  EXPECT_EQ(u"\\Projects", Str(text));
  ASSERT_EQ(S_OK, area->put_SearchArea(2, nullptr));
  ASSERT_EQ(S_OK, area->get_LimitToFolderPath(&text));
  EXPECT_EQ(u"", Str(text));
  EXPECT_EQ(E_POINTER, area->get_SearchArea(nullptr));
}

TEST_F(TransientSearchTest, FiltersAreNamedAndFoundByNameOrIdExactly) {
  ComPtr<IKSPropertyFilter> named = DocumentFilter(kEqual, 1, u"Mine");
  BStr name, display, id;
  ASSERT_EQ(S_OK, named->get_Name(&name));
  ASSERT_EQ(S_OK, named->get_DisplayName(&display));
  ASSERT_EQ(S_OK, named->get_ID(&id));
  EXPECT_EQ(u"Mine", Str(name));
  EXPECT_EQ(u"Mine", Str(display));
  ComPtr<IKSPropertyFilter> unnamed = DocumentFilter(kEqual, 2);
  BStr otherId;
  ASSERT_EQ(S_OK, unnamed->get_ID(&otherId));
  ASSERT_EQ(S_OK, unnamed->get_Name(&name));
  EXPECT_EQ(u"Object_" + Str(otherId), Str(name));
  ASSERT_EQ(S_OK, unnamed->get_DisplayName(&display));
  EXPECT_EQ(nullptr, display.Get());

  struct Case {
    const char* what;
    BSTR key;
    HRESULT hr;
    IKSPropertyFilter* found;
  } cases[] = {
      {"by name", BStr(u"Mine").Detach(), S_OK, named.Get()},
      {"by ID text", SysAllocString(id.Get()), S_OK, named.Get()},
      {"by the other's generated name", SysAllocString(name.Get()), S_OK, unnamed.Get()},
      {"by name in other case", BStr(u"MINE").Detach(), KSOM_E_KEYNOTFOUND, nullptr},
      {"a null key", nullptr, E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IDispatch> found;
    EXPECT_EQ(c.hr, query_->GetPropertyFilter(c.key, &found));
    EXPECT_EQ(c.found ? As<IUnknown>(c.found, IID_IUnknown).Get() : nullptr,
              found ? As<IUnknown>(found.Get(), IID_IUnknown).Get() : nullptr);
    SysFreeString(c.key);
  }
  ComPtr<IKSPropertyFilter> inFolders;
  EXPECT_EQ(KSOM_E_KEYNOTFOUND, folderQuery_->GetPropertyFilter(BStr(u"Mine"), &inFolders));
  ComPtr<IDispatch> filters;
  ASSERT_EQ(S_OK, query_->get_PropertyFilters(&filters));
  LONG count = 0;
  ASSERT_EQ(S_OK, As<IKSTableViewCollection>(filters.Get(), IID_IKSTableViewCollection)->get_Count(&count));
  EXPECT_EQ(2, count);
}

TEST_F(TransientSearchTest, AFilterKeepsItsOperatorAndValueAsTheStoredOneReadsThem) {
  CKSError error;
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, edm::CNonPersistPropFilter::CreateInstanceDirect(error, section_.Get(), nullptr, nullptr, &made));
  ComPtr<IKSPropertyFilter> filter = As<IKSPropertyFilter>(made.Get(), IID_IKSPropertyFilter);
  // Never set: operator 0 and no definition, as a stored filter reads them, and no failure left behind.
  LONG op = -1;
  EXPECT_EQ(S_OK, filter->get_Operator(&op));
  EXPECT_EQ(0, op);
  ComPtr<DKSPropertyDef2> def;
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(S_OK, filter->get_PropertyDef(&def));
  EXPECT_EQ(nullptr, def.Get());
  ComPtr<IErrorInfo> left;
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &left));
  // Only the object layer's operator codes are taken.
  EXPECT_EQ(E_INVALIDARG, filter->put_Operator(99));
  EXPECT_EQ(E_INVALIDARG, filter->put_Operator(16));
  EXPECT_EQ(S_OK, filter->put_Operator(23));
  EXPECT_EQ(S_OK, filter->get_Operator(&op));
  EXPECT_EQ(23, op);
  EXPECT_EQ(DISP_E_BADVARTYPE, filter->putref_PropertyDef(Def(u"Linked")));
  EXPECT_EQ(S_OK, filter->putref_PropertyDef(Def(u"Title")));
  ASSERT_EQ(S_OK, filter->get_PropertyDef(&def));
  EXPECT_EQ(Def(u"Title"), def.Get());

  VariantValue wide;
  wide.Ptr()->vt = VT_I8;
  wide.Ptr()->llVal = 12345678901LL;
  VariantValue bytes;
  bytes.Ptr()->vt = VT_ARRAY | VT_UI1;
  bytes.Ptr()->parray = SafeArrayCreateVector(VT_UI1, 0, 3);
  const VariantValue text(u"x");
  VariantValue bytesByRef;
  bytesByRef.Ptr()->vt = VT_BYREF | VT_ARRAY | VT_UI1;
  bytesByRef.Ptr()->pparray = &bytes.Ptr()->parray;
  struct Case {
    const char* what;
    VARIANT given;
    VARTYPE kept;
  } cases[] = {
      {"a 64-bit number as its text", wide.Get(), VT_BSTR},
      {"a 32-bit number as it is", VariantValue(LONG(7)).Get(), VT_I4},
      {"a text as it is", text.Get(), VT_BSTR},
      {"nothing as VT_NULL", VariantValue().Get(), VT_NULL},
      {"a byte array as it is", bytes.Get(), VT_ARRAY | VT_UI1},
      {"a byte array by reference as a copy", bytesByRef.Get(), VT_ARRAY | VT_UI1},
  };
  VariantValue read;
  EXPECT_EQ(S_FALSE, filter->get_Value(read.Ptr()));
  EXPECT_EQ(VT_NULL, read.Type());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, filter->put_Value(c.given));
    ASSERT_EQ(S_OK, filter->get_Value(read.Ptr()));
    EXPECT_EQ(c.kept, read.Type());
  }
  ASSERT_EQ(S_OK, filter->put_Value(wide.Get()));
  ASSERT_EQ(S_OK, filter->get_Value(read.Ptr()));
  EXPECT_EQ(u"12345678901", std::u16string(read.Get().bstrVal));
  EXPECT_EQ(E_INVALIDARG, filter->get_Value(nullptr));
}

}  // namespace
