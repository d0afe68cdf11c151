#include <Ccl/_com_error.h>
#include <Ccl/ErrorText.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Take(BSTR s) {
  BStr owned;
  owned.Attach(s);
  return std::u16string(owned.View());
}

// An error object like the one a failing method leaves, handed back for a _com_error.
ComPtr<IErrorInfo> ErrorObject(const char16_t* source, const char16_t* description) {
  CvSetErrorInfo(E_FAIL, source, description);
  ComPtr<IErrorInfo> info;
  GetErrorInfo(0, &info);
  return info;
}

TEST(ErrorText, MessagesOfCodes) {
  EXPECT_EQ(CcFormatErrorMessage(0, CC_ERROR_UNKNOWN_TEXT).str(), u"");
  SetLastError(ERROR_ACCESS_DENIED);
  CString lastError = CcFormatErrorMessage(0xFFFFFFFF, 0);
  EXPECT_EQ(lastError.str(), CcFormatErrorMessage(ERROR_ACCESS_DENIED, 0).str());
  EXPECT_FALSE(lastError.IsEmpty());
  EXPECT_NE(lastError.GetAt(lastError.GetLength() - 1), u'.');
  EXPECT_NE(lastError.GetAt(lastError.GetLength() - 1), u'\n');
}

TEST(ErrorText, CodesWithoutTextGiveTheUnknownTextOnlyWhenAsked) {
  struct Case {
    DWORD code;
    const char16_t* expected;
  } cases[] = {
      {0x800C0FFF, u"Unknown WinInet error 16095 (0x3EDF)"},
      {0x80190010, u"Unknown WinHttp error 12016 (0x2EF0)"},
      {0x80040E21, u"Unknown error -2147217887 (0x80040E21)"},
      {0x8004FFF7, u"Unknown error -2147155977 (0x8004FFF7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CcFormatErrorMessage(c.code, CC_ERROR_UNKNOWN_TEXT).str(), c.expected);
    EXPECT_EQ(CcFormatErrorMessage(c.code, 0).str(), u"");
  }
}

TEST(ErrorText, ComErrorsWithCodeAndSource) {
  ComPtr<IErrorInfo> info = ErrorObject(u"Vault", u"Disk 90% full");
  _com_error error(E_FAIL, info.Get());
  struct Case {
    DWORD flags;
    const char16_t* expected;
  } cases[] = {
      {0, u"Disk 90$ full"},
      {CC_ERROR_WITH_CODE, u"Disk 90$ full (Error code 0x80004005)"},
      {CC_ERROR_WITH_SOURCE, u"Disk 90$ full (Source: Vault)"},
      {CC_ERROR_WITH_CODE | CC_ERROR_WITH_SOURCE, u"Disk 90$ full (Error code 0x80004005, Source: Vault)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(Take(CcFormatComError(error, c.flags)), c.expected);
  }
  ComPtr<IErrorInfo> noSource = ErrorObject(u"", u"Broken");
  EXPECT_EQ(Take(CcFormatComError(_com_error(E_FAIL, noSource.Get()), CC_ERROR_WITH_SOURCE)), u"Broken ()");
}

TEST(ErrorText, ComErrorsWithoutDescriptionUseTheCodesText) {
  _com_error unknown(static_cast<HRESULT>(0x8004FFF7));
  EXPECT_EQ(Take(CcFormatComError(unknown, CC_ERROR_UNKNOWN_TEXT | CC_ERROR_WITH_CODE)),
            u"Unknown error -2147155977 (0x8004FFF7) (Error code 0x8004FFF7)");
  // Only a code without any text (success) falls back to the short unknown text, and then without the code.
  EXPECT_EQ(Take(CcFormatComError(_com_error(S_OK), CC_ERROR_UNKNOWN_TEXT | CC_ERROR_WITH_CODE)), u"Unknown error 0x0");
  EXPECT_EQ(Take(CcFormatComError(unknown, CC_ERROR_WITH_CODE)), u" (Error code 0x8004FFF7)");
  _com_error known(E_ACCESSDENIED);
  EXPECT_EQ(Take(CcFormatComError(known, 0)), CcFormatErrorMessage(E_ACCESSDENIED, 0).str());
}

TEST(ErrorText, ClassIdsAreNamed) {
  struct Case {
    const char16_t* text;
    bool replaced;
    const char16_t* expected;
  } cases[] = {
      {u"Class {E5B66C18-C7F2-4D05-8E15-59C2A43FACD0} failed", true, u"Class ICVelidornDB failed"},
      {u"{A4B8097D-4442-11D3-AD1E-008048EEF2AA} and {A4B8097D-4442-11D3-AD1E-008048EEF2AA}", true,
       u"KSWFImport and KSWFImport"},
      {u"{A4B8097D-4442-11D3-AD1E-008048EEF2AA} {E5B66C18-C7F2-4D05-8E15-59C2A43FACD0}", true,
       u"{A4B8097D-4442-11D3-AD1E-008048EEF2AA} ICVelidornDB"},
      {u"no braces", false, u"no braces"},
      {u"{00000000-0000-0000-0000-000000000000}", false, u"{00000000-0000-0000-0000-000000000000}"},
  };
  for (const Case& c : cases) {
    CString text(c.text);
    EXPECT_EQ(CcSubstituteClassNames(text), c.replaced);
    EXPECT_EQ(text.str(), c.expected);
    BSTR bstr = SysAllocString(c.text);
    EXPECT_EQ(CcSubstituteClassNames(&bstr), c.replaced);
    EXPECT_EQ(Take(bstr), c.expected);
  }
}

TEST(ErrorText, ComErrorTextLeavesTheErrorObjectToTheThread) {
  CvSetErrorInfo(E_FAIL, u"Src", u"Went wrong");
  EXPECT_EQ(CcGetComErrorText(true).str(), u"Went wrong (Source: Src)");
  EXPECT_EQ(CcGetComErrorText(false).str(), u"Went wrong");
  ComPtr<IErrorInfo> still;
  ASSERT_EQ(GetErrorInfo(0, &still), S_OK);
  EXPECT_EQ(CcGetComErrorText(false).str(), u"");
}

}  // namespace
