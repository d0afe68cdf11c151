// The text cache the model's names are read through: found again in any order, grown by ten with one entry always
// free, missing texts not cached; and the vault server's own names in it.
#include "edm/KsEdmStrings.h"
#include "KsTextCache.h"

#include <Com/OleAuto.h>

#include <gtest/gtest.h>

#include <string>

namespace {

int g_sourceCalls = 0;

std::u16string TextOf(UINT id) {
  std::u16string text = u"text ";
  for (char c : std::to_string(id)) text += static_cast<char16_t>(c);
  return text;
}

// Texts "text <id>" for ids below 1000, none above.
BSTR CountingSource(UINT id) {
  ++g_sourceCalls;
  if (id >= 1000) return nullptr;
  std::u16string text = TextOf(id);
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

TEST(EdmStrings, CacheFindsTextsInAnyOrderAndGrowsByTen) {
  KsTextCache cache(&CountingSource);
  g_sourceCalls = 0;
  const UINT ids[] = {50, 7, 300, 12, 999, 1, 64, 8, 120, 33, 2};
  struct Step {
    size_t loaded;
    UINT capacity;
  };
  // The first id makes room for ten; the tenth distinct id finds one entry free no more and grows to twenty.
  const Step steps[] = {{1, 10}, {9, 10}, {10, 20}, {11, 20}};
  size_t next = 0;
  for (const Step& step : steps) {
    for (; next < step.loaded; ++next) ASSERT_NE(nullptr, cache.Load(ids[next]));
    SCOPED_TRACE(step.loaded);
    EXPECT_EQ(step.loaded, cache.Count());
    EXPECT_EQ(step.capacity, cache.Capacity());
  }
  const int calls = g_sourceCalls;
  for (UINT id : ids) {
    SCOPED_TRACE(id);
    BSTR text = cache.Load(id);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(TextOf(id), std::u16string(text));
    EXPECT_EQ(text, cache.Load(id));  // the same shared text every time
  }
  EXPECT_EQ(calls, g_sourceCalls);
  // A missing text is not cached and is asked again.
  EXPECT_EQ(nullptr, cache.Load(5000));
  EXPECT_EQ(nullptr, cache.Load(5000));
  EXPECT_EQ(calls + 2, g_sourceCalls);
  EXPECT_EQ(11u, cache.Count());
}

TEST(EdmStrings, ModelNamesComeFromTheProgramsOwnTable) {
  struct Case {
    UINT id;
    const char16_t* text;
  };
  const Case cases[] = {{edm::kIdsCommonPropertySet, u"CommonPropertySet"},
                        {edm::kIdsDisplayNameProperty, u"_PET2_LOCAL_DISPLAYNAME"},
                        {edm::kIdsDocumentPropertySet, u"KSDocumentPropertySet"},
                        {107, u"No repository is currently opened."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    BSTR text = edm::KsLoadStringCached(c.id);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::u16string(c.text), std::u16string(text));
  }
  EXPECT_EQ(nullptr, edm::KsLoadStringCached(99999));
}

}  // namespace
