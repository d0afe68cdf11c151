// Reports made through the environment of a vault with the document model's schema: their defaults, every setting
// kept across sections, the sort column's range, the column paths, the default query link, the execute privilege
// that follows the name, a report bound without its creator and an unbound report.
#include "search/CKSReport.h"
#include "search/CKSSearchQuery.h"
#include "EnvironmentModelTest.h"
#include "edm/KsEdmCodes.h"
#include "search/KsSearchClasses.h"
#include "selection/KsSelectionClasses.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsSearch.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class ReportTest : public EnvironmentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnvironmentModelTest::SetUp());
    edm::KsRegisterSearchClasses(cookies_);
    edm::KsRegisterSelectionClasses(cookies_);
    report_ = NewReport(u"Listing");
    ASSERT_TRUE(report_);
  }
  void TearDown() override {
    report_.Reset();
    EnvironmentModelTest::TearDown();
  }
  ComPtr<IKSReport> NewReport(const char16_t* name) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, environment_->NewReport(BStr(name), &made)) << Text();
    return As<IKSReport>(made.Get(), IID_IKSReport);
  }
  // A shared search query below the environment, made as the environment makes one.
  ComPtr<IKSGlobalSearchQuery> NewGlobalQuery(const char16_t* name) {
    ComPtr<IKSObject> object = NewObject(u"KSGlobalSearchQuery", nullptr);
    CKSError error;
    ComPtr<IKSGlobalSearchQuery> query;
    EXPECT_EQ(S_OK, edm::CKSSearchQuery::CreateGlobal(error, nullptr, object.Get(), root_.Get(), name, &query));
    EXPECT_EQ(S_OK, root_->AddRelation(nullptr, object.Get(), kKsGlobalSearchQueriesLink, 1)) << Text();
    return query;
  }
  static std::u16string Read(const std::function<HRESULT(BSTR*)>& get) {
    BStr text;
    EXPECT_EQ(S_OK, get(&text)) << Text();
    return text.Get() ? Str(text) : u"(null)";
  }
  static std::vector<std::u16string> ColumnPaths(IKSReport* report) {
    SAFEARRAY* array = nullptr;
    LONG count = -1;
    EXPECT_EQ(S_OK, report->GetColumnPaths(&array, &count)) << Text();
    std::vector<std::u16string> paths;
    for (LONG i = 0; array && i < count; ++i) {
      BSTR path = nullptr;
      EXPECT_EQ(S_OK, SafeArrayGetElement(array, &i, &path));
      paths.emplace_back(path ? path : u"");
      SysFreeString(path);
    }
    if (array) SafeArrayDestroy(array);
    return paths;
  }

  ComPtr<IKSReport> report_;
};

// The texts of a report: its expressions and its two characters.
struct TextSetting {
  const char* name;
  HRESULT (IKSReport::*get)(BSTR*);
  HRESULT (IKSReport::*put)(BSTR);
  const char16_t* fresh;  // what a new report reads
  const char16_t* value;
};

const TextSetting kTextSettings[] = {
    {"header", &IKSReport::get_HeaderExpression, &IKSReport::put_HeaderExpression, u"", u"<h>%name%</h>"},
    {"row", &IKSReport::get_RowExpression, &IKSReport::put_RowExpression, u"", u"[_DISPLAYNAME]"},
    {"footer", &IKSReport::get_FooterExpression, &IKSReport::put_FooterExpression, u"", u"-- end --"},
    {"name", &IKSReport::get_NameExpression, &IKSReport::put_NameExpression, u"", u"listing.csv"},
    {"separator", &IKSReport::get_SeparatorChar, &IKSReport::put_SeparatorChar, u",", u";"},
    {"quote", &IKSReport::get_QuoteChar, &IKSReport::put_QuoteChar, u"\"", u"'"},
};

TEST_F(ReportTest, ANewReportReadsItsDefaultsAndKeepsEverySettingInTheVault) {
  for (const TextSetting& setting : kTextSettings) {
    SCOPED_TRACE(setting.name);
    EXPECT_EQ(setting.fresh, Read([&](BSTR* t) { return (report_.Get()->*setting.get)(t); }));
    EXPECT_EQ(S_OK, (report_.Get()->*setting.put)(BStr(setting.value))) << Text();
  }
  LONG number = -5;
  EXPECT_EQ(S_OK, report_->get_CalculatedColumns(&number));
  EXPECT_EQ(0, number);
  EXPECT_EQ(S_OK, report_->put_CalculatedColumns(7)) << Text();
  EXPECT_EQ(S_OK, report_->put_SortOn(2 | 0x40000000)) << Text();
  BStr id;
  ASSERT_EQ(S_OK, report_->get_ID(&id)) << Text();
  report_.Reset();
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, environment_->GetReportByID(id.Get(), &found)) << Text();
  ComPtr<IKSReport> report = As<IKSReport>(found.Get(), IID_IKSReport);
  ASSERT_TRUE(report);
  for (const TextSetting& setting : kTextSettings) {
    EXPECT_EQ(setting.value, Read([&](BSTR* t) { return (report.Get()->*setting.get)(t); })) << setting.name;
  }
  EXPECT_EQ(S_OK, report->get_CalculatedColumns(&number));
  EXPECT_EQ(7, number);
  EXPECT_EQ(S_OK, report->get_SortOn(&number));
  EXPECT_EQ(2 | 0x40000000, number);
  EXPECT_EQ(u"Listing", Read([&](BSTR* t) { return report->get_Name(t); }));
  EXPECT_EQ(u"Listing", Read([&](BSTR* t) { return report->get_DisplayName(t); }));
  BStr classId;
  ASSERT_EQ(S_OK, As<IPersistKSObject>(report.Get(), IID_IPersistKSObject)->GetClassID(&classId));
  EXPECT_EQ(u"{DC20F79A-503B-40CC-8171-02A0AF6163EE}", Str(classId));
}

TEST_F(ReportTest, NullTextsAreStoredEmpty) {
  for (const TextSetting& setting : kTextSettings) {
    EXPECT_EQ(S_OK, (report_.Get()->*setting.put)(nullptr)) << setting.name;
    EXPECT_EQ(u"", Read([&](BSTR* t) { return (report_.Get()->*setting.get)(t); })) << setting.name;
  }
}

TEST_F(ReportTest, SortOnTakesNoSortingAndEveryColumnButNoOtherNegative) {
  struct Case {
    LONG value;
    HRESULT expected;
  };
  for (const Case& c : {Case{-1, S_OK}, Case{0, S_OK}, Case{2 | 0x40000000, S_OK}, Case{0x7FFFFFFF, S_OK},
                        Case{-2, E_INVALIDARG}, Case{LONG(0x80000000), E_INVALIDARG}}) {
    ASSERT_EQ(S_OK, report_->put_SortOn(5)) << Text();
    EXPECT_EQ(c.expected, report_->put_SortOn(c.value)) << c.value;
    LONG stored = 0;
    EXPECT_EQ(S_OK, report_->get_SortOn(&stored));
    EXPECT_EQ(c.expected == S_OK ? c.value : 5, stored) << c.value;
  }
}

TEST_F(ReportTest, ColumnPathsAreTheDisplayNameAndTheHoldingFolderWhenAsked) {
  std::vector<std::u16string> paths = ColumnPaths(report_.Get());
  ASSERT_EQ(1u, paths.size());
  EXPECT_EQ(u"CommonPropertySet._DISPLAYNAME", paths[0]);
  ASSERT_EQ(S_OK, report_->put_CalculatedColumns(1)) << Text();
  paths = ColumnPaths(report_.Get());
  ASSERT_EQ(2u, paths.size());
  EXPECT_EQ(u"*XC4800881716F11D1B47B000000000000%", paths[1]);
  // The column set is made once: asking again hands out the same one.
  ComPtr<IDispatch> first, second;
  ASSERT_EQ(S_OK, report_->get_PropertyDefCollection(&first)) << Text();
  ASSERT_EQ(S_OK, report_->get_PropertyDefCollection(&second)) << Text();
  EXPECT_EQ(PersistentOf(first.Get()).Get(), PersistentOf(second.Get()).Get());
  SAFEARRAY* array = reinterpret_cast<SAFEARRAY*>(0x1);
  EXPECT_EQ(E_POINTER, report_->GetColumnPaths(&array, nullptr));
  EXPECT_EQ(nullptr, array);
}

TEST_F(ReportTest, TheDefaultQueryIsOneLinkThatCanBeReplacedAndRemoved) {
  IKSGlobalSearchQuery* none = reinterpret_cast<IKSGlobalSearchQuery*>(0x1);
  ASSERT_EQ(S_OK, report_->get_SearchQuery(&none)) << Text();
  EXPECT_EQ(nullptr, none);
  ComPtr<IKSGlobalSearchQuery> query;
  ComPtr<IKSGlobalSearchQuery> first = NewGlobalQuery(u"First");
  ComPtr<IKSGlobalSearchQuery> second = NewGlobalQuery(u"Second");
  ASSERT_TRUE(first && second);
  ASSERT_EQ(S_OK, report_->put_SearchQuery(first.Get())) << Text();
  ASSERT_EQ(S_OK, report_->put_SearchQuery(second.Get())) << Text();
  ASSERT_EQ(S_OK, report_->get_SearchQuery(&query)) << Text();
  ASSERT_TRUE(query);
  EXPECT_EQ(PersistentOf(second.Get()).Get(), PersistentOf(query.Get()).Get());
  // Another wrapper (here the reports' collection, whose object is the environment's) is refused and leaves the
  // present query in place.
  ComPtr<IDispatch> collection;
  ASSERT_EQ(S_OK, environment_->get_Reports(&collection)) << Text();
  EXPECT_EQ(E_INVALIDARG, report_->put_SearchQuery(collection.Get()));
  ASSERT_EQ(S_OK, report_->get_SearchQuery(&query)) << Text();
  EXPECT_TRUE(query);
  ASSERT_EQ(S_OK, report_->put_SearchQuery(nullptr)) << Text();
  ASSERT_EQ(S_OK, report_->get_SearchQuery(&query)) << Text();
  EXPECT_FALSE(query);
}

TEST_F(ReportTest, NamesAreUniqueAndTheExecutePrivilegeFollowsTheInternalName) {
  EXPECT_TRUE(HasPrivilege(u"PRIVILEGE_REPORT_EXECUTE_Listing"));
  ComPtr<IKSReport> other = NewReport(u"Other");
  ASSERT_TRUE(other);
  EXPECT_EQ(KSEDM_E_REPORTALREADYEXISTS, other->put_DisplayName(BStr(u"Listing")));
  EXPECT_EQ(KSEDM_E_REPORTALREADYEXISTS, other->put_Name(BStr(u"Listing")));
  EXPECT_EQ(S_FALSE, other->put_DisplayName(BStr(u"Other")));
  ASSERT_EQ(S_OK, report_->put_Name(BStr(u"Weekly"))) << Text();
  EXPECT_EQ(u"Weekly", Read([&](BSTR* t) { return report_->get_Name(t); }));
  EXPECT_TRUE(HasPrivilege(u"PRIVILEGE_REPORT_EXECUTE_Weekly"));
  EXPECT_FALSE(HasPrivilege(u"PRIVILEGE_REPORT_EXECUTE_Listing"));
  ComPtr<IDispatch> twin;
  EXPECT_EQ(KSEDM_E_REPORTALREADYEXISTS, environment_->NewReport(BStr(u"Weekly"), &twin));
}

TEST_F(ReportTest, AReportNeverGivenItsCharactersReadsTheDefaults) {
  ComPtr<IKSObject> object = NewObject(u"KSReport", u"Bare");
  ASSERT_TRUE(object);
  ComPtr<IDispatch> typed;
  ASSERT_EQ(S_OK, object->GetTypedObject(&typed)) << Text();
  ComPtr<IKSReport> report = As<IKSReport>(typed.Get(), IID_IKSReport);
  ASSERT_TRUE(report);
  EXPECT_EQ(u",", Read([&](BSTR* t) { return report->get_SeparatorChar(t); }));
  EXPECT_EQ(u"\"", Read([&](BSTR* t) { return report->get_QuoteChar(t); }));
  EXPECT_EQ(u"", Read([&](BSTR* t) { return report->get_HeaderExpression(t); }));
}

TEST_F(ReportTest, AnUnboundReportAnswersNotInitialized) {
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, edm::CKSReport::CreateInstanceDirect(nullptr, &made));
  ComPtr<IKSReport> report = As<IKSReport>(made.Get(), IID_IKSReport);
  ASSERT_TRUE(report);
  BSTR text = reinterpret_cast<BSTR>(0x1);
  LONG number = 0;
  IDispatch* object = nullptr;
  const std::vector<std::function<HRESULT()>> calls = {
      [&] { return report->get_ID(&text); },
      [&] { return report->get_Name(&text); },
      [&] { return report->put_Name(BStr(u"X")); },
      [&] { return report->put_DisplayName(BStr(u"X")); },
      [&] { return report->put_SearchQuery(nullptr); },
      [&] { return report->get_CalculatedColumns(&number); },
      [&] { return report->put_HeaderExpression(BStr(u"X")); },
      [&] { return report->get_SeparatorChar(&text); },
      [&] { return report->put_SortOn(-2); },
      [&] { return report->get_PropertyDefCollection(&object); },
      [&] { return report->get_Environment(&object); },
      [&] {
        SAFEARRAY* paths = nullptr;
        return report->GetColumnPaths(&paths, &number);
      },
      [&] {
        return As<IKSDocumentTemplateContainer>(report.Get(), IID_IKSDocumentTemplateContainer)
            ->get_DocumentTemplates(&object);
      },
  };
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(KSEDM_E_REPORTNOTINITIALIZED, calls[i]()) << i;
  BStr classId;
  EXPECT_EQ(S_OK, As<IPersistKSObject>(report.Get(), IID_IPersistKSObject)->GetClassID(&classId));
  EXPECT_FALSE(As<IPersist>(report.Get(), IID_IPersist));
}

}  // namespace
