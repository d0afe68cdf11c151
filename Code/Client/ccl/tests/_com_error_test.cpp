#include <Ccl/_com_error.h>

#include <Com/BStr.h>
#include <Com/ErrorInfo.h>

#include <gtest/gtest.h>

namespace {

TEST(ComError, ThrowIfFailedCarriesTheThreadsErrorObject) {
  EXPECT_NO_THROW(CcThrowIfFailed(S_FALSE));
  CvSetErrorInfo(E_FAIL, u"Src", u"What failed");
  try {
    CcThrowIfFailed(E_ACCESSDENIED);
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_ACCESSDENIED);
    BStr description, source;
    description.Attach(e.Description());
    source.Attach(e.Source());
    EXPECT_EQ(description.View(), u"What failed");
    EXPECT_EQ(source.View(), u"Src");
    _com_error copy(e);
    BStr again;
    again.Attach(copy.Description());
    EXPECT_EQ(again.View(), u"What failed");
  }
}

TEST(ComError, WithoutErrorObjectTheTextsAreNull) {
  _com_error e(E_OUTOFMEMORY);
  EXPECT_EQ(e.ErrorInfo(), nullptr);
  EXPECT_EQ(e.Description(), nullptr);
  EXPECT_EQ(e.Source(), nullptr);
}

}  // namespace
