// The vault server's error table and the error object over it: every row's text, inserts, system texts, appended
// messages and the codes an appended message keeps.
#include "EdmTestModel.h"
#include "diag/KsHResultNames.h"
#include "edm/KsEdmCodes.h"
#include "KsTestHelpers.h"

#include <objsrv/KsomErrors.h>

#include <Base/Utf.h>
#include <Resources/FormatMessage.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

class EdmErrorTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EdmTestLoadMessages();
    model_ = new EdmTestModel();
  }
  void TearDown() override { model_->Release(); }
  CKSError& Error() { return model_->Error(); }
  EdmTestModel* model_ = nullptr;
};

std::u16string SystemText(DWORD id) {
  WCHAR buffer[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, 0, buffer,
                                512, nullptr);
  return std::u16string(buffer, length);
}

TEST(EdmErrorTable, EveryRowHasItsOwnCodeAndAText) {
  EdmTestLoadMessages();
  const KsErrorTable* table = KsGetEdmErrorTable();
  // Twelve rows at the head, the document model's 270 with the server-busy code among them, the upgrade-in-progress
  // row, the two of classes that cannot be created, the three object-layer codes the server raises itself, the
  // model's three codes the list above leaves out, the eight object-layer codes its folders and documents raise, and
  // seven at the end.
  ASSERT_EQ(307u, table->messageRowCount);
  EXPECT_EQ(E_FAIL, table->messageRows[0].hr);
  EXPECT_EQ(E_UNEXPECTED, table->messageRows[table->messageRowCount - 1].hr);
  std::set<HRESULT> seen;
  for (uint32_t i = 0; i < table->messageRowCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(seen.insert(table->messageRows[i].hr).second);
    ASSERT_NE(nullptr, table->messageTexts[i]);
    EXPECT_GT(SysStringLen(table->messageTexts[i]), 0u);
    EXPECT_EQ(0u, table->messageRows[i].helpContext);
  }
  uint32_t busy = 0;
  uint32_t before = 0;
  ASSERT_NE(nullptr, KsFindMessageRow(table, CV_HR(0x8004107B), &busy));
  ASSERT_NE(nullptr, KsFindMessageRow(table, CV_HR(0x8004205B), &before));
  EXPECT_EQ(before + 1, busy);
  EXPECT_EQ(u"Corvana DAV Server", std::u16string(table->source));
  EXPECT_EQ(u"KSEDM.hlp", std::u16string(table->helpFile));
  EXPECT_TRUE(KsIsKeptCode(table, CV_HR(0x80041000)));
  EXPECT_TRUE(KsIsLoggedCode(table, E_OUTOFMEMORY));
  EXPECT_FALSE(KsIsLoggedCode(table, E_FAIL));
}

// Every code of the document model (each one the server's name table knows) and every object-layer code the
// folders, documents and their revisions raise themselves reads, raised on the server's error object, a text of
// its own: never the default row's "Unknown error", never another code's text. A name taken in a folder says so.
TEST_F(EdmErrorTableTest, EveryCodeOfTheModelAndOfItsFoldersAndDocumentsHasATextOfItsOwn) {
  std::vector<HRESULT> codes = {KSOM_E_OBJECTNOTFOUND,         KSOM_E_WASNOTMYCHILD,           KSOM_E_KEYNOTFOUND,
                                KSOM_E_NOTONSUBOBJECT,         KSOM_E_CANNOTATTACHHYBRID,      KSOM_E_NOSTORAGE,
                                KSOM_E_CANNOTGETUNIQUEPARENT,  KSOM_E_DIFFERENTOBJECTVERSIONS,
                                KSOM_E_CANNOTRESTOREACTIVEVER, KSOM_E_OBJECTWASDELETED,        KSOM_E_INVALIDNAME};
  size_t count = 0;
  const KsHResultName* names = KsHResultNameRecords(&count);
  for (size_t i = 0; i < count; ++i) {
    if (std::u16string_view(names[i].name).rfind(u"KSEDM_E_", 0) == 0) codes.push_back(names[i].code);
  }
  ASSERT_GT(codes.size(), 270u);
  Error().Raise(CV_HR(0x80042FFF));  // a code of the facility nobody named
  const std::u16string fallback = EdmDescription(Error());
  std::map<std::u16string, HRESULT> texts;
  for (const HRESULT hr : codes) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(hr));
    EXPECT_EQ(hr, Error().Raise(hr));
    const std::u16string text = EdmDescription(Error());
    EXPECT_FALSE(text.empty());
    EXPECT_NE(fallback, text);
    const auto [first, fresh] = texts.emplace(text, hr);
    EXPECT_TRUE(fresh) << "the text of " << std::hex << static_cast<unsigned>(first->second);
  }
  Error().Raise(KSEDM_E_FSOBJECTALREADYEXISTS, 0, u"\\", u"Crowd");
  EXPECT_NE(std::u16string::npos, EdmDescription(Error()).find(u"already exists")) << WideToUtf8(EdmDescription(Error()));
}

TEST_F(EdmErrorTableTest, RaiseComposesTheMessageOfTheCode) {
  struct Case {
    const char* what;
    HRESULT hr;
    KsInsert inserts[3];
    std::u16string expected;
  };
  const Case cases[] = {
      {"document model code", KSEDM_E_NOREPOSITORYOPENED, {u"???", u"???", u"???"},
       u"No repository is currently opened."},
      {"text inserts", KSEDM_E_SECTIONWITHDISPLAYNAMEEXISTS, {u"Plans", u"Main", u"???"},
       u"A vault named 'Plans' already exists in datastore Main."},
      {"number inserts", KSEDM_E_INCORRECTDATAVERSION, {181, 180, u"???"},
       u"This vault was opened by a more recent version of the DAV Server than the current one. The repository "
       u"version number is 181, but the current DAV Server version number is 180. Install the newer version and "
       u"try again."},
      {"a message with fewer inserts than given", KSEDM_E_FSOBJECTALREADYEXISTS, {u"\\Docs", u"a.txt", u"x"},
       u"A document or folder with this name already exists in '\\Docs'. The conflicting name is <a.txt>."},
      {"head row", E_ACCESSDENIED, {u"???", u"???", u"???"}, u"Access denied."},
      {"object layer code of the table", CV_HR(0x8004107B), {u"???", u"???", u"???"},
       u"Another DAV Server process instance is already running.\nCheck the DCOM settings."},
      // The object layer's codes the server raises itself (a path to nothing, a vault it cannot reach) say what
      // failed.
      {"object not found", CV_HR(0x80041002), {u"???", u"???", u"???"}, u"The object does not exist."},
      {"no connection to the vault", CV_HR(0x80041011), {u"???", u"???", u"???"}, u"Unable to connect to the vault."},
      {"no root object", CV_HR(0x80041022), {u"???", u"???", u"???"}, u"Cannot get the root object."},
      {"interface code without a row", CV_HR(0x80042FFF), {u"???", u"???", u"???"}, u"Unknown error"},
      {"a work list not bound", KSEDM_E_WORKLISTNOTINITIALIZED, {u"???", u"???", u"???"},
       u"Work list not initialized."},
      {"upgrade in progress names its data store", KSEDM_E_UPGRADEINPROGRESS, {u"Main", u"???", u"???"},
       u"An upgrade of datastore 'Main' is in progress. Try again when it has ended."},
      {"Win32 code: the system's text", CV_HR(0x80070002), {u"???", u"???", u"???"}, SystemText(2)},
      {"a navigation view names itself", KSEDM_E_NAVIGATIONVIEWALREADYEXISTS, {u"Plans", u"???", u"???"},
       u"Navigation view 'Plans' already exists."},
      {"a navigation level names itself", KSEDM_E_NAVIGATIONLEVELALREADYEXISTS, {u"Year", u"???", u"???"},
       u"Navigation view level 'Year' already exists."},
      {"a document not under revision names itself", KSEDM_E_NOTUNDERREVISION, {u"Pump", u"???", u"???"},
       u"Document 'Pump' is not under revision."},
      {"a search query names itself", KSEDM_E_SEARCHQUERYALREADYEXISTS, {u"Drawings", u"???", u"???"},
       u"Search query 'Drawings' already exists."},
      {"a selection names itself", KSEDM_E_SELECTIONALREADYEXISTS, {u"Mine", u"???", u"???"},
       u"Collection 'Mine' already exists."},
      {"a report names itself", KSEDM_E_REPORTALREADYEXISTS, {u"Listing", u"???", u"???"},
       u"Report 'Listing' already exists."},
      {"a field-path level names itself", KSEDM_E_FIELDPATHLEVELALREADYEXISTS, {u"Year", u"???", u"???"},
       u"Field-Path level 'Year' already exists."},
      {"a field-path branch names itself", KSEDM_E_FIELDPATHBRANCHALREADYEXISTS, {u"East", u"???", u"???"},
       u"Field-Path branch 'East' already exists."},
      {"a field-path name part names itself", KSEDM_E_FIELDPATHNAMEPARTALREADYEXISTS, {u"Code", u"???", u"???"},
       u"Field-Path name part 'Code' already exists."},
      {"a project definition names itself", KSEDM_E_PROJECTDEFINITIONALREADYEXISTS, {u"Job", u"???", u"???"},
       u"Project definition 'Job' already exists."},
      {"too many references name the type and the document", KSEDM_E_TOOMANYREFS, {u"Master", u"Pump", u"???"},
       u"Too many incoming references of type 'Master'. Document 'Pump' may have only one incoming reference of "
       u"this type."},
      {"a circular reference", KSEDM_E_CIRCULAR_REFERENCE, {u"???", u"???", u"???"},
       u"No circular references allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.hr, Error().Raise(c.hr, 0, c.inserts[0], c.inserts[1], c.inserts[2]));
    EXPECT_EQ(c.expected, EdmDescription(Error()));
    GUID guid{};
    Error().GetGUID(&guid);
    EXPECT_EQ(IID_IDispatch, guid);
    EXPECT_EQ(c.expected, KsTestThreadErrorText());
  }
}

TEST_F(EdmErrorTableTest, AppendPutsTheNewMessageInFrontAndKeepsAKeptCode) {
  Error().Raise(E_INVALIDARG);
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, Error().Raise(KSEDM_E_NOREPOSITORYOPENED, 1));
  EXPECT_EQ(u"No repository is currently opened. ; Invalid argument(s).", EdmDescription(Error()));

  // The engine's 0x80040385 from a callee: the caller's message goes in front, the callee's code is what it
  // returns.
  Error().Raise(CV_HR(0x80040385));
  const std::u16string callee = EdmDescription(Error());
  EXPECT_EQ(CV_HR(0x80040385), Error().Raise(KSEDM_E_CANNOTDELETEDOCUMENT, 1));
  EXPECT_EQ(Error().LastHResult(), CV_HR(0x80040385));
  EXPECT_EQ(KsEdmBuiltInText(325) + std::u16string(u" ; ") + callee, EdmDescription(Error()));

  // Without append the new code stands alone.
  EXPECT_EQ(KSEDM_E_ALREADYOPENED, Error().Raise(KSEDM_E_ALREADYOPENED, 0));
  EXPECT_EQ(u"The repository was already opened.", EdmDescription(Error()));
}

TEST_F(EdmErrorTableTest, ClearedErrorHasNoDescriptionAndLeavesNoThreadError) {
  Error().Raise(KSEDM_E_NOREPOSITORYOPENED);
  Error().ClearErrorInfo();
  BSTR text = nullptr;
  EXPECT_EQ(E_FAIL, Error().GetDescription(&text));
  IErrorInfo* info = nullptr;
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &info));
  EXPECT_EQ(nullptr, info);
}

}  // namespace
