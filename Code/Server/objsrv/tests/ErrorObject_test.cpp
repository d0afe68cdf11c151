// The error object: composing messages from the table, appending, keeping codes, taking over a callee's error
// information, propagation and the event log.
#include "CKSError.h"
#include "KsErrorTable.h"

#include <gtest/gtest.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>
#include <Resources/FormatMessage.h>
#include <objsrv/KsomErrors.h>

// The event log reader is checked when the test program links the event log library.
#if __has_include(<EventLog/EventLogReader.h>)
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>
#define CV_OBJSRV_TEST_READS_EVENT_LOG 1
#endif

#include <string>

namespace {

constexpr IID kOwnerIid = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID kCalleeGuid = {0x87654321, 0x4321, 0x8765, {8, 7, 6, 5, 4, 3, 2, 1}};

// A callee whose ISupportErrorInfo answers as configured.
class FakeCallee : public ISupportErrorInfo {
 public:
  explicit FakeCallee(bool hasSupport, HRESULT supports = S_OK) : hasSupport_(hasSupport), supports_(supports) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid == IID_IUnknown || (hasSupport_ && riid == IID_ISupportErrorInfo)) {
      *ppv = static_cast<ISupportErrorInfo*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return supports_; }

 private:
  bool hasSupport_;
  HRESULT supports_;
};

std::string Utf8(const OLECHAR* text) { return text ? WideToUtf8(text) : std::string("<null>"); }

// The thread's error information, taken (the slot is empty afterwards).
struct ThreadError {
  bool present = false;
  GUID guid{};
  std::string source, description, helpFile;
  DWORD helpContext = 0;
};

ThreadError TakeThreadError() {
  ThreadError out;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return out;
  out.present = true;
  info->GetGUID(&out.guid);
  BStr text;
  if (SUCCEEDED(info->GetSource(&text))) out.source = Utf8(text.Get());
  if (SUCCEEDED(info->GetDescription(&text))) out.description = Utf8(text.Get());
  if (SUCCEEDED(info->GetHelpFile(&text))) out.helpFile = Utf8(text.Get());
  info->GetHelpContext(&out.helpContext);
  return out;
}

std::string SystemText(DWORD flags, LPCVOID source, DWORD id) {
  WCHAR buffer[512];
  DWORD_PTR args[99];
  for (DWORD_PTR& a : args) a = reinterpret_cast<DWORD_PTR>(u"???");
  DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_ARGUMENT_ARRAY, source, id, 0, buffer, 512,
                           reinterpret_cast<va_list*>(args));
  return n ? WideToUtf8(std::u16string_view(buffer, n)) : std::string("???");
}

class ErrorObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KsInitErrorTable(&table_, KsGetOwnModule()), S_OK);
    error_.SetErrorTable(&table_);
    error_.SetInterfaceId(kOwnerIid);
    SetErrorInfo(0, nullptr);
  }
  void TearDown() override {
    error_.Clear();
    SetErrorInfo(0, nullptr);
    KsFreeErrorTableTexts(&table_);
  }
  CvTempStateRoot root_;
  KsErrorTable table_;
  CKSError error_;
};

TEST_F(ErrorObjectTest, RaiseComposesTheMessageAndPublishesIt) {
  const std::string win32Text = SystemText(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2);
  const std::string ntText = SystemText(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE,
                                        GetModuleHandleW(u"NTDLL.DLL"), 0xC0000005);
  struct Case {
    uint32_t hr;
    KsInsert insert1, insert2;
    std::string description;
  } cases[] = {
      {0x80041010, u"CORP", u"???", "Vault 'CORP' is not registered."},
      {0x8004104F, u"A", u"B", "Cannot find class dependency 'A' for 'B'."},
      {0x80041002, u"???", u"???", "Object does not exist."},
      // An interface code that is not in the table takes the first row.
      {0x80040684, u"???", u"???", "Unknown error."},
      {0x80040111, u"???", u"???", "Unknown error."},
      // Integer inserts where the message has integer conversions.
      {0x800410D5, 7, 9,
       "This datastore has version 7 and cannot be opened by the current server (OML version 9). Please upgrade the "
       "datastore first."},
      // A text insert for an integer conversion is shown as its text, never read as a number.
      {0x800410E4, u"abc", u"???", "Problem in converting user principal name, status code is abc."},
      {0x80070002, u"???", u"???", win32Text},
      {0xD0000005, u"???", u"???", ntText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.hr);
    EXPECT_EQ(static_cast<uint32_t>(error_.Raise(static_cast<HRESULT>(c.hr), 0, c.insert1, c.insert2)), c.hr);
    EXPECT_EQ(static_cast<uint32_t>(error_.LastHResult()), c.hr);
    ThreadError thread = TakeThreadError();
    ASSERT_TRUE(thread.present);
    EXPECT_EQ(thread.description, c.description);
    EXPECT_EQ(thread.guid, kOwnerIid);
    EXPECT_EQ(thread.source, "IC Corvana Object Manager");
    EXPECT_EQ(thread.helpFile, "ksom.hlp");
    EXPECT_EQ(thread.helpContext, 0u);
  }
}

TEST_F(ErrorObjectTest, AppendPutsTheNewMessageFirstAndKeepsListedCodes) {
  struct Case {
    uint32_t previous;
    uint32_t expectedResult;
  } cases[] = {
      {0x80041000, 0x80041000},  // KSOM_E_SERVERBUSY is kept
      {0x80040385, 0x80040385},  // an engine code that is kept
      {0x80041002, 0x80041002},  // not kept: the new code
      {0x80041010, 0x80041002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.previous);
    error_.Raise(static_cast<HRESULT>(c.previous), 0, u"V");
    std::string previous = Utf8(error_.Description());
    EXPECT_EQ(static_cast<uint32_t>(error_.Raise(KSOM_E_OBJECTNOTFOUND, 1)), c.expectedResult);
    EXPECT_EQ(Utf8(error_.Description()), "Object does not exist. ; " + previous);
    EXPECT_EQ(static_cast<uint32_t>(error_.LastHResult()), c.expectedResult);
  }
}

TEST_F(ErrorObjectTest, AppendDescriptionAddsAfterASeparator) {
  error_.AppendDescription(u"_DOCUMENT_MOVE");
  EXPECT_EQ(Utf8(error_.Description()), "_DOCUMENT_MOVE");
  error_.Raise(E_ACCESSDENIED);
  error_.AppendDescription(nullptr);
  error_.AppendDescription(u"");
  error_.AppendDescription(u"_DOCUMENT_MOVE");
  EXPECT_EQ(Utf8(error_.Description()), "Access denied. ; _DOCUMENT_MOVE");
}

TEST_F(ErrorObjectTest, CopyErrorInfoTakesOverTheCalleesError) {
  FakeCallee callee(true);
  CvSetErrorInfo(E_FAIL, u"Callee", u"Disk on fire", kCalleeGuid, u"callee.hlp", 42);
  EXPECT_EQ(error_.CopyErrorInfo(KSOM_E_CANNOT_SAVE, &callee), KSOM_E_CANNOT_SAVE);
  EXPECT_EQ(error_.LastHResult(), KSOM_E_CANNOT_SAVE);
  ThreadError thread = TakeThreadError();
  ASSERT_TRUE(thread.present);
  EXPECT_EQ(thread.guid, kOwnerIid);  // the own interface ID, not the callee's GUID
  EXPECT_EQ(thread.source, "Callee");
  EXPECT_EQ(thread.description, "Disk on fire");
  EXPECT_EQ(thread.helpFile, "callee.hlp");
  EXPECT_EQ(thread.helpContext, 42u);

  // Nothing on the thread: the code's own message.
  EXPECT_EQ(error_.CopyErrorInfo(KSOM_E_NOTCONNECTED, &callee), KSOM_E_NOTCONNECTED);
  EXPECT_EQ(TakeThreadError().description, "Not connected to a server.");
}

TEST_F(ErrorObjectTest, CopyErrorInfoChangesNothingWithoutErrorSupport) {
  error_.Raise(KSOM_E_OBJECTNOTLOADED);
  FakeCallee noSupport(false);
  FakeCallee refusing(true, E_UNEXPECTED);
  EXPECT_EQ(error_.CopyErrorInfo(E_FAIL, nullptr), E_FAIL);
  EXPECT_EQ(error_.CopyErrorInfo(E_FAIL, &noSupport), E_NOINTERFACE);
  EXPECT_EQ(error_.CopyErrorInfo(E_FAIL, &refusing), E_UNEXPECTED);
  EXPECT_EQ(error_.LastHResult(), KSOM_E_OBJECTNOTLOADED);
  EXPECT_EQ(Utf8(error_.Description()), "Object is not loaded.");
}

TEST_F(ErrorObjectTest, PropagationOfTheExpectedCodeClearsEverything) {
  FakeCallee callee(true);
  struct Case {
    const char* name;
    HRESULT (CKSError::*propagate)(HRESULT, HRESULT, IUnknown*);
    HRESULT expectedResult;
  } cases[] = {
      {"PropagateError", &CKSError::PropagateError, S_OK},
      {"PropagateErrorExpected", &CKSError::PropagateErrorExpected, KSOM_E_OBJECTNOTFOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error_.Raise(E_FAIL);  // leaves error information on the thread
    EXPECT_EQ((error_.*c.propagate)(KSOM_E_OBJECTNOTFOUND, KSOM_E_OBJECTNOTFOUND, &callee), c.expectedResult);
    EXPECT_FALSE(TakeThreadError().present);
    EXPECT_EQ(error_.Description(), nullptr);
    EXPECT_EQ(error_.LastHResult(), S_OK);
  }
  CvSetErrorInfo(E_FAIL, u"Callee", u"Broken", kCalleeGuid);
  EXPECT_EQ(error_.PropagateError(KSOM_E_OBJECTNOTFOUND, KSOM_E_CANNOTGETOBJECT, &callee), KSOM_E_CANNOTGETOBJECT);
  EXPECT_EQ(TakeThreadError().description, "Broken");
}

TEST_F(ErrorObjectTest, ListedCodesAreWrittenToTheEventLog) {
  // The library is the message file of its source: event 0xC0000100 renders as the description.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\IC Corvana Object Manager", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string messageFile = Utf8ToWide(CV_OBJSRV_MODULE);
  RegSetValueExW(key, u"EventMessageFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(messageFile.c_str()),
                 static_cast<DWORD>((messageFile.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  error_.Raise(E_OUTOFMEMORY);
  EXPECT_EQ(error_.LogIfListed(E_OUTOFMEMORY), E_NOTIMPL);
  EXPECT_EQ(error_.LogIfListed(KSOM_E_OBJECTNOTFOUND), E_NOTIMPL);  // not listed: nothing written
  CKSError bare;
  bare.Raise(E_OUTOFMEMORY);
  EXPECT_EQ(bare.LogIfListed(E_OUTOFMEMORY), E_NOTIMPL);  // no table: nothing written

#ifdef CV_OBJSRV_TEST_READS_EVENT_LOG
  std::vector<CvEventRecord> records;
  CvEventFilter filter;
  filter.source = u"IC Corvana Object Manager";
  ASSERT_EQ(CvReadEventLog(filter, &records), ERROR_SUCCESS);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].eventId, 0xC0000100u);
  EXPECT_EQ(records[0].type, EVENTLOG_ERROR_TYPE);
  ASSERT_EQ(records[0].strings.size(), 1u);
  EXPECT_EQ(WideToUtf8(records[0].strings[0]), "Out of memory.");
  EXPECT_EQ(WideToUtf8(records[0].text), "Out of memory.\r\n");
#endif
}

TEST_F(ErrorObjectTest, AssignFromAndExcepInfoCopyEveryField) {
  CKSError other;
  other.SetErrorTable(&table_);
  other.SetInterfaceId(kCalleeGuid);
  other.Raise(KSOM_E_KEYNOTFOUND, 0, u"k");
  error_.AssignFrom(other);
  EXPECT_EQ(error_.LastHResult(), KSOM_E_KEYNOTFOUND);
  EXPECT_EQ(Utf8(error_.Description()), "No item found with key 'k'.");
  GUID guid{};
  error_.GetGUID(&guid);
  EXPECT_EQ(guid, kCalleeGuid);

  BStr source(u"Script"), description(u"Bad call"), helpFile(u"x.hlp");
  EXCEPINFO info{};
  info.bstrSource = source.Get();
  info.bstrDescription = description.Get();
  info.bstrHelpFile = helpFile.Get();
  info.dwHelpContext = 5;
  info.scode = DISP_E_EXCEPTION;
  EXPECT_EQ(error_.SetFromExcepInfo(info), S_OK);
  EXPECT_EQ(error_.LastHResult(), DISP_E_EXCEPTION);
  ThreadError thread = TakeThreadError();
  EXPECT_EQ(thread.guid, kOwnerIid);
  EXPECT_EQ(thread.source, "Script");
  EXPECT_EQ(thread.description, "Bad call");
  EXPECT_EQ(thread.helpContext, 5u);
}

TEST_F(ErrorObjectTest, GettersReportMissingTexts) {
  BStr text;
  EXPECT_EQ(error_.GetDescription(&text), E_FAIL);
  EXPECT_EQ(error_.GetSource(&text), E_FAIL);
  EXPECT_EQ(error_.GetDescription(nullptr), E_POINTER);
  EXPECT_EQ(error_.LoadStringBstr(1, &text), S_OK);
  EXPECT_EQ(Utf8(text.Get()), "IC Corvana Object Manager");
  EXPECT_EQ(error_.LoadStringBstr(9999, &text), E_UNEXPECTED);
  EXPECT_EQ(text.Get(), nullptr);
}

}  // namespace
