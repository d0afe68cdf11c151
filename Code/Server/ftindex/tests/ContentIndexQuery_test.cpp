// The query object and its result enumerator in this process, over an index on a temporary state root.
#include "CContentIndexQuery.h"
#include "CContentIndexResults.h"
#include "FtIndexServer.h"

#include <ftindex/FtIndexIds.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

GUID Id(unsigned n) { return GUID{n, 0, 0, {}}; }

TEST(ContentIndexResults, BatchesEndWithSFalse) {
  const struct {
    unsigned total;
    std::vector<ULONG> batches;
  } cases[] = {{0, {0}}, {1, {1}}, {1023, {1023}}, {1024, {1024}}, {1025, {1024, 1}}, {2048, {1024, 1024}}};
  for (const auto& c : cases) {
    std::vector<GUID> ids;
    for (unsigned n = 0; n < c.total; ++n) ids.push_back(Id(n));
    ComPtr<IContentIndexResults> results;
    ASSERT_EQ(S_OK, CContentIndexResults::Make(ids, &results));
    std::vector<GUID> buffer(1024);
    std::vector<ULONG> batches;
    unsigned next = 0;
    HRESULT hr = S_OK;
    while (hr == S_OK) {
      ULONG got = 99;
      hr = results->Next(1024, buffer.data(), &got);
      batches.push_back(got);
      for (ULONG i = 0; i < got; ++i) EXPECT_EQ(next++, buffer[i].Data1);
    }
    EXPECT_EQ(S_FALSE, hr) << c.total;
    EXPECT_EQ(c.batches, batches) << c.total;
  }
}

class ContentIndexQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, FtIndexServer::OpenIndex());
    FtsIndexStore* index = FtIndexServer::Index();
    ASSERT_EQ(S_OK, index->Put(u"Main", Id(1), {u"a.txt", u"annual budget", u""}));
    ASSERT_EQ(S_OK, index->Put(u"Main", Id(2), {u"b.txt", u"budget plan", u""}));
  }
  void TearDown() override { FtIndexServer::CloseIndex(); }

  static std::vector<unsigned> Run(IContentIndexQuery* query) {
    std::vector<unsigned> found;
    ComPtr<IContentIndexResults> results;
    EXPECT_EQ(S_OK, query->Start(0));
    EXPECT_EQ(S_OK, query->GetResults(&results));
    if (!results) return found;
    std::vector<GUID> buffer(1024);
    ULONG got = 0;
    EXPECT_EQ(S_FALSE, results->Next(1024, buffer.data(), &got));
    for (ULONG i = 0; i < got; ++i) found.push_back(buffer[i].Data1);
    return found;
  }

  CvTempStateRoot root_;
};

// A client that runs its query again sends its terms again: the second run searches for what was sent for it,
// not for the terms of both runs together.
TEST_F(ContentIndexQueryTest, ARunAgainSearchesOnlyTheTermsSentForIt) {
  ComPtr<IContentIndexQuery> query;
  ASSERT_EQ(S_OK, CvCreator<CContentIndexQuery>::CreateInstance(nullptr, IID_IContentIndexQuery,
                                                                reinterpret_cast<void**>(&query)));
  ComPtr<IContentIndexTerms> terms;
  ASSERT_EQ(S_OK, query->QueryInterface(IID_IContentIndexTerms, reinterpret_cast<void**>(&terms)));
  ASSERT_EQ(S_OK, query->SetScope(BStr(u"Main"), BStr(u"")));
  ASSERT_EQ(S_OK, terms->AddMemoFieldsTerm(BStr(u"annual"), 0));
  EXPECT_EQ((std::vector<unsigned>{1}), Run(query.Get()));
  ASSERT_EQ(S_OK, terms->AddMemoFieldsTerm(BStr(u"plan"), 0));
  EXPECT_EQ((std::vector<unsigned>{2}), Run(query.Get()));
  ASSERT_EQ(S_OK, terms->AddMemoFieldsTerm(BStr(u"budget"), 0));
  ASSERT_EQ(S_OK, terms->AddMemoFieldsTerm(BStr(u"budget"), 0));
  EXPECT_EQ((std::vector<unsigned>{1, 2}), Run(query.Get()));
}

// A catalog named in the settings searches its data store; any other catalog is the data store of its name.
TEST_F(ContentIndexQueryTest, ACatalogSearchesTheDataStoreItIsSetFor) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFtIndexCatalogsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  const std::u16string store = u"Main";
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"MainCatalog", 0, REG_SZ, reinterpret_cast<const BYTE*>(store.c_str()),
                                          static_cast<DWORD>((store.size() + 1) * sizeof(char16_t))));
  RegCloseKey(key);
  const struct {
    const char16_t* catalog;
    std::vector<unsigned> expected;
  } cases[] = {{u"MainCatalog", {1, 2}}, {u"Main", {1, 2}}, {u"Other", {}}};
  for (const auto& c : cases) {
    ComPtr<IContentIndexQuery> query;
    ASSERT_EQ(S_OK, CvCreator<CContentIndexQuery>::CreateInstance(nullptr, IID_IContentIndexQuery,
                                                                  reinterpret_cast<void**>(&query)));
    ComPtr<IContentIndexTerms> terms;
    ASSERT_EQ(S_OK, query->QueryInterface(IID_IContentIndexTerms, reinterpret_cast<void**>(&terms)));
    ASSERT_EQ(S_OK, query->SetScope(BStr(c.catalog), BStr(u"VAULTPC")));
    ASSERT_EQ(S_OK, terms->AddTextAndAllContentTerm(BStr(u"budget"), 0));
    EXPECT_EQ(c.expected, Run(query.Get())) << WideToUtf8(c.catalog);
  }
}

TEST_F(ContentIndexQueryTest, StartNeedsAScopeAndAZeroArgument) {
  ComPtr<IContentIndexQuery> query;
  ASSERT_EQ(S_OK, CvCreator<CContentIndexQuery>::CreateInstance(nullptr, IID_IContentIndexQuery,
                                                                reinterpret_cast<void**>(&query)));
  ComPtr<IContentIndexResults> results;
  EXPECT_EQ(E_UNEXPECTED, query->Start(0));
  EXPECT_EQ(E_UNEXPECTED, query->GetResults(&results));
  ASSERT_EQ(S_OK, query->SetScope(BStr(u"Main"), BStr(u"")));
  EXPECT_EQ(E_INVALIDARG, query->Start(1));
  // A query without words finds nothing.
  EXPECT_EQ((std::vector<unsigned>{}), Run(query.Get()));
}

// The one-call search refuses a term of no known kind and missing arrays or out pointers, and answers a query
// found whole in its first batch with S_FALSE and no enumerator.
TEST_F(ContentIndexQueryTest, OneCallSearchChecksItsArguments) {
  ComPtr<IContentIndexSearch> search;
  ASSERT_EQ(S_OK, CvCreator<CContentIndexQuery>::CreateInstance(nullptr, IID_IContentIndexSearch,
                                                                reinterpret_cast<void**>(&search)));
  BStr word(u"budget");
  BSTR texts[] = {word.Get()};
  ULONG flags[] = {0};
  std::vector<GUID> buffer(1024);
  const struct {
    ULONG kind;
    bool withTexts;
    bool withIds;
    HRESULT expected;
    ULONG got;
  } cases[] = {{3, true, true, S_FALSE, 2}, {0, true, true, S_FALSE, 0}, {4, true, true, E_INVALIDARG, 0},
               {3, false, true, E_POINTER, 0}, {3, true, false, E_POINTER, 0}};
  for (const auto& c : cases) {
    ULONG kinds[] = {c.kind};
    ULONG got = 99;
    ComPtr<IContentIndexResults> rest;
    EXPECT_EQ(c.expected, search->Search(BStr(u"Main"), BStr(u""), 0, 1, kinds, c.withTexts ? texts : nullptr, flags,
                                         1024, c.withIds ? buffer.data() : nullptr, &got, &rest))
        << c.kind << c.withTexts << c.withIds;
    EXPECT_EQ(c.got, got);
    EXPECT_EQ(nullptr, rest.Get());
  }
}

}  // namespace
