// Running reports through the repository, for alice (who may run both reports and read every document) and bob
// (who may run only "Shared" and cannot read "Secret"): the rows come back as data in the report's sort order,
// names with separators, quotes and formula signs untouched; bob is refused the report he lacks the privilege of
// and never sees the document he may not read; the scope forms and the sort values the report may hold.
#include "repository/CKSDocumentRepository.h"
#include "search/CKSSearchQuery.h"
#include "EnvironmentModelTest.h"
#include "edm/KsEdmCodes.h"
#include "search/KsSearchClasses.h"
#include "selection/KsSelectionClasses.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomObjectFaces_NotImpl.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsSearch_NotImpl.h>
#include <vaultsvc/KsSelection.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::u16string>;

constexpr char16_t kAliceOnly[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})";
constexpr LONG kDescending = 0x40000000;

// A report object made by a caller rather than the vault: it names one stored report by its ID but presents another
// report's persistent object (the privilege would be checked on that one) and columns of its own choice.
class ForgedReport final : public IKSReportNotImpl, public IPersistKSObjectNotImpl {
 public:
  ForgedReport(std::u16string id, IUnknown* persistent) : id_(std::move(id)), persistent_(persistent) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSReport) {
      *out = static_cast<IKSReport*>(this);
    } else if (iid == IID_IPersistKSObject) {
      *out = static_cast<IPersistKSObject*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT get_ID(BSTR* id) override {
    *id = SysAllocString(id_.c_str());
    return S_OK;
  }
  HRESULT GetPersistentObject(IUnknown** object) override {
    *object = persistent_.Get();
    (*object)->AddRef();
    return S_OK;
  }
  HRESULT get_SortOn(LONG* column) override {
    *column = -1;
    return S_OK;
  }
  HRESULT get_SearchQuery(IKSGlobalSearchQuery** query) override {
    *query = nullptr;
    return S_OK;
  }
  HRESULT GetColumnPaths(SAFEARRAY** paths, LONG* count) override {
    *paths = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG first = 0;
    SafeArrayPutElement(*paths, &first, BStr(u"KSFSObjectPropertySet._ISFOLDER").Get());
    *count = 1;
    return S_OK;
  }

 private:
  ~ForgedReport() = default;
  std::u16string id_;
  ComPtr<IUnknown> persistent_;
  ULONG references_ = 1;
};

class RepositoryReports : public EnvironmentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnvironmentModelTest::SetUp());
    edm::KsRegisterSearchClasses(cookies_);
    edm::KsRegisterSelectionClasses(cookies_);
    {
      // Reports are enclosed by the environment that files them, as the vault's configuration says.
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
      ComPtr<IKSClass> reports;
      ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSReport"), &reports)) << Text();
      BStr role;
      ASSERT_EQ(S_OK, section_->GuidToString(kKsReportsLink, &role)) << Text();
      ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(reports.Get(), IID_IKSRoleBasedSecuredClass)
                          ->put_EnclosureLinkRole(role.Get()))
          << Text();
    }
    for (const char16_t* name : {u"Plain", u"Comma, and \"quotes\"", u"=SUM(A1)", u"Secret"}) {
      ComPtr<IKSObject> document = DocumentIn(rootFolder_.Get(), name);
      ASSERT_TRUE(document);
      VariantValue no(false);
      ASSERT_EQ(S_OK, As<IInternalKSObject2>(document.Get(), IID_IInternalKSObject2)
                          ->SetAttribute(1, 2, BStr(u"KSFSObjectPropertySet._ISFOLDER"), no.Get()))
          << Text();
      BStr id;
      ASSERT_EQ(S_OK, document->GetIDText(&id)) << Text();
      ids_.push_back(Str(id));
      if (Str(BStr(name)) == u"Secret") {
        const VariantValue descriptor = KsTestDescriptor(KsTestIds(kAliceOnly));
        ASSERT_EQ(S_OK, As<IKSObjectSecurity>(document.Get(), IID_IKSObjectSecurity)
                            ->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
      }
    }
    BStr folder;
    ASSERT_EQ(S_OK, rootFolder_->GetIDText(&folder)) << Text();
    VariantValue yes(true);
    ASSERT_EQ(S_OK, As<IInternalKSObject2>(rootFolder_.Get(), IID_IInternalKSObject2)
                        ->SetAttribute(1, 2, BStr(u"KSFSObjectPropertySet._ISFOLDER"), yes.Get()))
        << Text();
    folderId_ = Str(folder);
    // The shared query, made as the environment makes one.
    ComPtr<IKSObject> queryObject = NewObject(u"KSGlobalSearchQuery", nullptr);
    ASSERT_TRUE(queryObject);
    CKSError error;
    ComPtr<IKSGlobalSearchQuery> query;
    ASSERT_EQ(S_OK, edm::CKSSearchQuery::CreateGlobal(error, nullptr, queryObject.Get(), root_.Get(), u"Everything",
                                                      &query));
    ASSERT_EQ(S_OK, root_->AddRelation(nullptr, queryObject.Get(), kKsGlobalSearchQueriesLink, 1)) << Text();
    BStr queryId;
    ASSERT_EQ(S_OK, queryObject->GetIDText(&queryId)) << Text();
    queryId_ = Str(queryId);
    for (const char16_t* name : {u"Listing", u"Shared"}) {
      ComPtr<IDispatch> made;
      ASSERT_EQ(S_OK, environment_->NewReport(BStr(name), &made)) << Text();
      ComPtr<IKSReport> report = As<IKSReport>(made.Get(), IID_IKSReport);
      ASSERT_TRUE(report);
      ASSERT_EQ(S_OK, report->put_SearchQuery(query.Get())) << Text();
      ASSERT_EQ(S_OK, report->put_SortOn(0 | kDescending)) << Text();
      BStr id;
      ASSERT_EQ(S_OK, report->get_ID(&id)) << Text();
      reports_.push_back(Str(id));
    }
    query.Reset();
    queryObject.Reset();
    ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
    ASSERT_NO_FATAL_FAILURE(Reopen());
    // Administrators (alice) may run both reports, Readers (bob) only "Shared"; the query is made without an execute privilege of its own.
    for (auto [role, keys] : {std::pair{u"Administrators", std::vector<std::u16string>{u"PRIVILEGE_REPORT_EXECUTE_Listing",
                                                                                       u"PRIVILEGE_REPORT_EXECUTE_Shared"}},
                              std::pair{u"Readers", std::vector<std::u16string>{u"PRIVILEGE_REPORT_EXECUTE_Shared"}}}) {
      ComPtr<IKSUserRole> holder;
      ASSERT_EQ(S_OK, Security(section_.Get())->GetUserRole(BStr(role), &holder)) << Text();
      for (const std::u16string& key : keys) {
        ComPtr<IKSObject> privilege = Child(root_.Get(), kKsPrivilegesLink, key);
        ASSERT_TRUE(privilege) << WideToUtf8(key);
        ASSERT_EQ(S_OK, PersistentOf(holder.Get())->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0))
            << Text();
      }
    }
    ASSERT_NO_FATAL_FAILURE(EndSection(true));
  }
  void TearDown() override {
    repositories_.clear();
    EnvironmentModelTest::TearDown();
  }
  // Role-based security off, so that the objects' descriptors decide what each account may read; committed.
  void LetDescriptorsDecide() {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ASSERT_EQ(S_OK, As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2)->put_UseRoleBasedSecurity(VARIANT_FALSE))
        << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // A repository on a section of the account's own.
  CKSDocumentRepository* RepositoryOf(uid_t uid) {
    ComPtr<IKSSection> section = SectionOf(uid);
    if (!section) return nullptr;
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository->InitializeSection(section.Get())) << Text();
    repositories_.push_back(repository);
    return repository.Get();
  }
  ComPtr<IKSReport> Report(CKSDocumentRepository* repository, size_t which) {
    ComPtr<IDispatch> environment, found;
    EXPECT_EQ(S_OK, repository->get_Environment(&environment)) << Text();
    EXPECT_EQ(S_OK, As<IKSEDMEnvironment>(environment.Get(), IID_IKSEDMEnvironment)
                        ->GetReportByID(BStr(reports_[which].c_str()), &found)) << Text();
    return As<IKSReport>(found.Get(), IID_IKSReport);
  }
  // Runs the report the VARIANT names over scope; *rows the first column of each row in view order.
  static HRESULT Run(CKSDocumentRepository* repository, const VariantValue& report, const VariantValue& scope,
                     Rows* rows, bool subFolders = false) {
    rows->clear();
    ComPtr<IDispatch> result;
    const HRESULT hr =
        repository->ExecuteReport(report.Get(), scope.Get(), subFolders ? VARIANT_TRUE : VARIANT_FALSE, &result);
    if (FAILED(hr)) {
      EXPECT_FALSE(result);
      return hr;
    }
    ComPtr<IKSTableView> view = As<IKSTableView>(result.Get(), IID_IKSTableView);
    EXPECT_TRUE(view && As<IKSTableViewROCollection>(result.Get(), IID_IKSTableViewROCollection));
    LONG count = 0;
    if (view) { EXPECT_EQ(S_OK, view->get_RowCount(&count)); }
    for (LONG row = 0; row < count; ++row) {
      VariantValue value;
      EXPECT_EQ(S_OK, view->GetValue(row, 0, value.Ptr())) << Text();
      rows->push_back(value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : u"?");
    }
    return hr;
  }
  static VariantValue Texts(const std::vector<std::u16string>& texts) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
      SafeArrayPutElement(array, &i, BStr(texts[i].c_str()).Get());
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_BSTR;
    value.parray = array;
    VariantValue owned;
    owned.Attach(&value);
    return owned;
  }
  VariantValue ReportId(size_t which) const { return VariantValue(reports_[which].c_str()); }

  std::vector<std::u16string> ids_;      // Plain, Comma..., =SUM(A1), Secret
  std::vector<std::u16string> reports_;  // Listing, Shared
  std::u16string folderId_;              // the root folder's, which holds the documents
  std::u16string queryId_;               // the shared query's
  std::vector<ComPtr<CKSDocumentRepository>> repositories_;
};

TEST_F(RepositoryReports, OnlyAnAccountWithTheReportsPrivilegeRunsIt) {
  const Rows all = {u"Secret", u"Plain", u"Comma, and \"quotes\"", u"=SUM(A1)"};
  CKSDocumentRepository* alice = RepositoryOf(kTestAlice);
  CKSDocumentRepository* bob = RepositoryOf(kTestBob);
  ASSERT_TRUE(alice && bob);
  Rows rows;
  EXPECT_EQ(S_OK, Run(alice, ReportId(0), VariantValue(), &rows)) << Text();
  EXPECT_EQ(all, rows);
  // Roles grant him the report, never the document a descriptor keeps from him.
  EXPECT_EQ(S_OK, Run(bob, ReportId(1), VariantValue(), &rows)) << Text();
  EXPECT_EQ(Rows(all.begin() + 1, all.end()), rows);
  // The report he may not run is refused whatever its scope, with the privilege named.
  EXPECT_EQ(KSEDM_E_NOPRIVILEGETOEXECUTEREPORT, Run(bob, ReportId(0), VariantValue(), &rows));
  EXPECT_NE(std::string::npos, Text().find("PRIVILEGE_REPORT_EXECUTE")) << Text();
  EXPECT_EQ(KSEDM_E_NOPRIVILEGETOEXECUTEREPORT, Run(bob, ReportId(0), Texts({ids_[0]}), &rows));
}

// The repository runs the stored report an object names, never the object's own answers: a forged object that
// names "Listing" while presenting "Shared" (which bob may run) is refused to bob, and for alice the stored columns
// are read, not the forged ones.
TEST_F(RepositoryReports, AReportObjectStandsForTheStoredReportItNames) {
  CKSDocumentRepository* alice = RepositoryOf(kTestAlice);
  CKSDocumentRepository* bob = RepositoryOf(kTestBob);
  ASSERT_TRUE(alice && bob);
  for (CKSDocumentRepository* repository : {alice, bob}) {
    ComPtr<IKSReport> shared = Report(repository, 1);
    ASSERT_TRUE(shared);
    ComPtr<IUnknown> persistent;
    ASSERT_EQ(S_OK, ::KsGetPersistentObjectOf(nullptr, shared.Get(), &persistent));
    VARIANT forged;
    VariantInit(&forged);
    forged.vt = VT_DISPATCH;
    forged.pdispVal = static_cast<IKSReport*>(new ForgedReport(reports_[0], persistent.Get()));
    VariantValue held;
    held.Attach(&forged);
    Rows rows;
    const HRESULT hr = Run(repository, held, Texts({ids_[0]}), &rows);
    if (repository == bob) {
      EXPECT_EQ(KSEDM_E_NOPRIVILEGETOEXECUTEREPORT, hr);
    } else {
      EXPECT_EQ(S_OK, hr) << Text();
      EXPECT_EQ(Rows{u"Plain"}, rows);
    }
  }
}

TEST_F(RepositoryReports, TheRowsAreOnlyWhatTheAccountMayRead) {
  ASSERT_NO_FATAL_FAILURE(LetDescriptorsDecide());
  CKSDocumentRepository* alice = RepositoryOf(kTestAlice);
  CKSDocumentRepository* bob = RepositoryOf(kTestBob);
  ASSERT_TRUE(alice && bob);
  Rows rows;
  EXPECT_EQ(S_OK, Run(alice, ReportId(1), VariantValue(), &rows)) << Text();
  EXPECT_EQ((Rows{u"Secret", u"Plain", u"Comma, and \"quotes\"", u"=SUM(A1)"}), rows);
  EXPECT_EQ(S_OK, Run(bob, ReportId(1), VariantValue(), &rows)) << Text();
  EXPECT_EQ((Rows{u"Plain", u"Comma, and \"quotes\"", u"=SUM(A1)"}), rows);
  // Named by ID, Secret is still not shown to him.
  EXPECT_EQ(S_OK, Run(bob, ReportId(1), Texts({ids_[3], ids_[0]}), &rows)) << Text();
  EXPECT_EQ(Rows{u"Plain"}, rows);
}

TEST_F(RepositoryReports, TheSortValueOfTheReportOrdersTheRowsOrIsRefused) {
  CKSDocumentRepository* alice = RepositoryOf(kTestAlice);
  ASSERT_TRUE(alice);
  ComPtr<IKSReport> report = Report(alice, 0);
  ASSERT_TRUE(report);
  VARIANT held;
  VariantInit(&held);
  held.vt = VT_DISPATCH;
  held.pdispVal = report.Get();
  report->AddRef();
  VariantValue byObject;
  byObject.Attach(&held);
  const Rows scope = {u"Plain", u"=SUM(A1)", u"Comma, and \"quotes\""};  // the order of the IDs given
  const struct {
    LONG sortOn;
    HRESULT expected;
    Rows rows;
  } cases[] = {
      {0, S_OK, {u"=SUM(A1)", u"Comma, and \"quotes\"", u"Plain"}},
      {0 | kDescending, S_OK, {u"Plain", u"Comma, and \"quotes\"", u"=SUM(A1)"}},
      {-1, S_OK, scope},
      {1, E_INVALIDARG, {}},  // one column: the display name
      {1 | kDescending, E_INVALIDARG, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sortOn);
    ASSERT_EQ(S_OK, report->put_SortOn(c.sortOn)) << Text();
    Rows rows;
    EXPECT_EQ(c.expected, Run(alice, byObject, Texts({ids_[0], ids_[2], ids_[1]}), &rows)) << Text();
    if (c.expected == S_OK) { EXPECT_EQ(c.rows, rows); }
  }
}

TEST_F(RepositoryReports, ScopesAndArgumentsAreChecked) {
  CKSDocumentRepository* alice = RepositoryOf(kTestAlice);
  ASSERT_TRUE(alice);
  Rows rows;
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  EXPECT_EQ(S_OK, Run(alice, ReportId(0), VariantValue(missing), &rows)) << Text();
  EXPECT_EQ(4u, rows.size());
  // One object's ID text; the root folder's stands for its documents.
  EXPECT_EQ(S_OK, Run(alice, ReportId(0), VariantValue(ids_[0].c_str()), &rows)) << Text();
  EXPECT_EQ(Rows{u"Plain"}, rows);
  EXPECT_EQ(S_OK, Run(alice, ReportId(0), Texts({folderId_}), &rows)) << Text();
  EXPECT_EQ(4u, rows.size());
  // A search query's ID text: the documents it finds, not the query object.
  EXPECT_EQ(S_OK, Run(alice, ReportId(0), VariantValue(queryId_.c_str()), &rows)) << Text();
  EXPECT_EQ(4u, rows.size());
  // A selection's ID text: its members (a selection made of a report's rows).
  ComPtr<IDispatch> picked, selection;
  ASSERT_EQ(S_OK, alice->ExecuteReport(ReportId(0).Get(), Texts({ids_[0], ids_[2]}).Get(), VARIANT_FALSE, &picked))
      << Text();
  ASSERT_EQ(S_OK, alice->MakeSelection(picked.Get(), &selection)) << Text();
  BStr selectionId;
  ASSERT_EQ(S_OK, As<IKSSelection>(selection.Get(), IID_IKSSelection)->get_ID(&selectionId)) << Text();
  EXPECT_EQ(S_OK, Run(alice, ReportId(0), VariantValue(selectionId.Get()), &rows)) << Text();
  EXPECT_EQ((Rows{u"Plain", u"=SUM(A1)"}), rows);
  // A report without a default query needs a scope.
  ComPtr<IKSReport> report = Report(alice, 0);
  ASSERT_TRUE(report);
  ASSERT_EQ(S_OK, report->put_SearchQuery(nullptr)) << Text();
  EXPECT_EQ(KSEDM_E_NODEFAULTSEARCHQUERY, Run(alice, ReportId(0), VariantValue(), &rows));
  EXPECT_EQ(S_OK, Run(alice, ReportId(0), Texts({ids_[1]}), &rows)) << Text();
  EXPECT_EQ(Rows{u"Comma, and \"quotes\""}, rows);
  // Other forms.
  EXPECT_EQ(E_INVALIDARG, Run(alice, VariantValue(LONG(1)), VariantValue(), &rows));
  EXPECT_EQ(E_INVALIDARG, Run(alice, VariantValue(u""), VariantValue(), &rows));
  EXPECT_EQ(E_INVALIDARG, Run(alice, ReportId(0), VariantValue(2.5), &rows));
  EXPECT_EQ(E_POINTER, alice->ExecuteReport(ReportId(0).Get(), VariantValue().Get(), VARIANT_FALSE, nullptr));
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  ComPtr<IDispatch> result;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED,
            closed->ExecuteReport(ReportId(0).Get(), VariantValue().Get(), VARIANT_FALSE, &result));
}

}  // namespace
