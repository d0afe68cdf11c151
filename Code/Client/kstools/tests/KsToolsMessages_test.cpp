// The tools message codes, their texts and the composition of a text with the failed call's description.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsMessages.h>

#include <Base/LocalMemory.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdAutomation.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A LocalAlloc text as UTF-8, freed; "<null>" for none.
std::string Take(LPWSTR text) {
  if (!text) return "<null>";
  std::string out = WideToUtf8(text);
  LocalFree(text);
  return out;
}

ComPtr<IErrorInfo> ErrorObject(const char16_t* description) {
  ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(S_OK, CreateErrorInfo(&create));
  create->SetDescription(const_cast<LPOLESTR>(description));
  ComPtr<IErrorInfo> info;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  return info;
}

TEST(KsToolsMessagesTest, EachCodeHasTheStringIdOfItsPlaceAndOnlyExactCodesMatch) {
  struct Case {
    DWORD code;
    UINT id;
  } cases[] = {
      {KSTOOLS_S_VAULTCREATED, 2000},          {KSTOOLS_W_CANNOTCONNECT, 2007},
      {KSTOOLS_E_INTERFACEERROR, 2014},        {KSTOOLS_E_CANNOTUPGRADEVAULT, 2029},
      {KSTOOLS_S_VAULTOPTIMIZED, 2031},        {KSTOOLS_S_VAULTCHECKED, 2051},
      {KSTOOLS_E_CANNOTCLEANSTATICCOLLECTIONS, 2056},
      {0, 0},                                  // the places held by 0 never match
      {0x0198001F, 0},                         // the number between 2029 and 2031 is no code
      {0x4198000C, 0},                         // the number of a code with another severity
      {0xC1990001, 0},                         // another facility
      {0xC198003A, 0},                         // past the last code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.id, KsToolsMessageStringId(c.code));
  }
}

TEST(KsToolsMessagesTest, TextsHaveTheirInsertsFilledAndTheCodesIcon) {
  CvTempStateRoot root;
  struct Case {
    const char* name;
    DWORD code;
    HRESULT result;
    const char16_t* description;  // of an error object, null for none
    DWORD style;
    const char16_t* computer;
    const char16_t* strings[5];
    LONG number;
    const char16_t* suffix;
    std::string text;
    DWORD styleAfter;
  } cases[] = {
      {"an error code with the error object's description", KSTOOLS_E_CANNOTCREATEBACKUP, E_FAIL, u"Disk full",
       0, u"VaultB", {u"Main"}, 0, nullptr,
       "Unable to create backup of vault 'Main' on computer 'VaultB'.\nDisk full", KSTOOLS_ICON_ERROR},
      {"without error object the system's text of the result", KSTOOLS_E_CANNOTDELETEVAULT,
       static_cast<HRESULT>(0x80070005), nullptr, 0, u"VaultB", {u"Main"}, 0, nullptr,
       "Unable to delete vault 'Main' on computer 'VaultB'.\nAccess is denied.", KSTOOLS_ICON_ERROR},
      {"a warning code", KSTOOLS_W_CANNOTCONNECT, E_FAIL, u"gone", 0x100, u"VaultB", {}, 0, nullptr,
       "Unable to connect to server on computer 'VaultB'.\ngone", 0x100 | KSTOOLS_ICON_WARNING},
      {"a success code with a number and a percent sign", KSTOOLS_S_VAULTOPTIMIZED, S_OK, nullptr, 0, u"VaultB",
       {u"Main"}, 42, nullptr, "Vault 'Main' on computer 'VaultB' was optimized.\n42% of the database size was "
       "reclaimed.", KSTOOLS_ICON_INFORMATION},
      {"a style word with an icon keeps it", KSTOOLS_E_CANNOTREPAIRVAULT, E_FAIL, u"bad", 0x20, u"VaultB",
       {u"Main"}, 0, nullptr, "Unable to repair inconsistencies in vault 'Main' on computer 'VaultB'.\nbad", 0x20},
      {"a success code of severity 1 is information", 0x41980001, S_OK, nullptr, 0, u"VaultB", {}, 0, nullptr,
       "<null>", KSTOOLS_ICON_INFORMATION},
      {"backslashes between inserts", KSTOOLS_S_VAULTIMPORTED, S_OK, nullptr, 0, u"VaultB",
       {u"Main", u"Old", u"Archive"}, 0, nullptr, "Vault 'VaultB\\Main' was successfully imported from "
       "'Old\\Archive'.", KSTOOLS_ICON_INFORMATION},
      {"text ending in %0 has no line break", KSTOOLS_E_CANNOTCLEANSTATICCOLLECTIONS, E_FAIL, u"stuck", 0,
       u"VaultB", {u"Main"}, 0, nullptr,
       "Unable to cleanup deleted static collections for vault 'Main' on machine 'VaultB'.\nstuck",
       KSTOOLS_ICON_ERROR},
      {"code 0 is the error text alone", 0, E_FAIL, u"plain", 0, u"VaultB", {}, 0, nullptr, "plain",
       KSTOOLS_ICON_INFORMATION},
      {"a suffix on a line of its own", KSTOOLS_S_PREPAREDFORBACKUP, S_OK, nullptr, 0, u"VaultB", {u"Main"}, 0,
       u"Done.", "Vault 'Main' on computer 'VaultB' was prepared for backup.\nDone.", KSTOOLS_ICON_INFORMATION},
      {"a suffix on no text", 0x41980001, S_OK, nullptr, 0, u"VaultB", {}, 0, u"Done.", "\nDone.",
       KSTOOLS_ICON_INFORMATION},
      {"a clean check is a success", KSTOOLS_S_VAULTCHECKED, S_OK, nullptr, 0, u"VaultB", {u"Main"}, 0, nullptr,
       "Vault 'Main' on computer 'VaultB' was checked.\nNo inconsistencies were found.", KSTOOLS_ICON_INFORMATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IErrorInfo> error = c.description ? ErrorObject(c.description) : nullptr;
    DWORD style = c.style;
    const std::string text = Take(KsToolsFormatMessage(c.code, c.result, error.Get(), &style, c.computer,
                                                       c.strings[0], c.strings[1], c.strings[2], c.strings[3],
                                                       c.strings[4], c.number, c.suffix));
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(c.styleAfter, style);
  }
}

TEST(KsToolsMessagesTest, AnEmptyComputerIsThisComputersDisplayName) {
  CvTempStateRoot root;
  BStr local;
  local.Attach(KsLocalComputerDisplayName());
  ASSERT_GT(SysStringLen(local.Get()), 0u);
  for (const char16_t* computer : {static_cast<const char16_t*>(nullptr), u""}) {
    EXPECT_EQ("Unable to start service on computer '" + WideToUtf8(local.Get()) + "'.\nno",
              Take(KsToolsFormatMessage(KSTOOLS_E_CANNOTSTARTSERVICE, E_FAIL, ErrorObject(u"no").Get(), nullptr,
                                        computer, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr)));
  }
}

TEST(KsToolsMessagesTest, SystemTextsComeFromTheTableOfTheCodesKind) {
  CvTempStateRoot root;
  struct Case {
    HRESULT result;
    std::string text;
    bool whole = true;  // false: the text begins so
  } cases[] = {
      {static_cast<HRESULT>(0x80070005), "Access is denied."},  // Win32: the low word in the system table
      {static_cast<HRESULT>(0x800706BA), "The RPC server is unavailable."},
      {E_FAIL, "Unspecified error"},                             // anything else: the whole code
      // An interface-specific code without a text: text 2014 with the code as eight hex digits.
      {static_cast<HRESULT>(0x80041234), "Interface-specific error 0x80041234"},
      {static_cast<HRESULT>(0x8004000A), "Interface-specific error 0x8004000a"},
      // The vault server's public codes have texts of their own.
      {static_cast<HRESULT>(0x80041011), "Unable to connect to the vault."},
      {static_cast<HRESULT>(0x80041022), "Cannot get the root object of the vault."},
      {static_cast<HRESULT>(0x80041002), "The object does not exist."},
      // Network codes (2100 to 2999) and status codes mapped into an HRESULT have their texts too.
      {static_cast<HRESULT>(0x800708CA), "This network connection does not exist."},
      {static_cast<HRESULT>(0x800708AD), "The user name could not be found."},
      {static_cast<HRESULT>(0xD0000022), "{Access Denied}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // No line break of the table is left at the end: the text is shown inside others.
    const std::string text = Take(KsToolsFormatSystemMessage(c.result));
    if (c.whole) {
      EXPECT_EQ(c.text, text);
    } else {
      EXPECT_EQ(0u, text.find(c.text)) << text;
    }
  }
}

// An object whose listed interface publishes error objects.
class ErrorSource : public ISupportErrorInfo {
 public:
  explicit ErrorSource(const IID& publishing) : publishing_(publishing) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_ISupportErrorInfo) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == publishing_ ? S_OK : S_FALSE; }

 private:
  IID publishing_;
};

TEST(KsToolsMessagesTest, CheckErrorTakesTheThreadsErrorObjectOnlyForAFailureOfAnInterfaceThatSetsThem) {
  const IID publishing = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const IID silent = {0x9, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  ErrorSource source(publishing);
  struct Case {
    const char* name;
    const IID* iid;
    HRESULT result;
    bool taken;
  } cases[] = {
      {"a failure of the publishing interface", &publishing, E_FAIL, true},
      {"a success", &publishing, S_FALSE, false},
      {"an interface that sets none", &silent, E_FAIL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IErrorInfo> earlier = ErrorObject(u"earlier");
    ComPtr<IErrorInfo> current = ErrorObject(u"current");
    SetErrorInfo(0, current.Get());
    IErrorInfo* out = earlier.Get();
    out->AddRef();
    KsToolsCheckError(&source, *c.iid, c.result, &out);
    EXPECT_EQ(c.taken ? current.Get() : earlier.Get(), out);
    if (out) out->Release();
    SetErrorInfo(0, nullptr);
  }
  KsToolsCheckError(&source, publishing, E_FAIL, nullptr);  // no out pointer: nothing to do
}

}  // namespace
