// The section's table of local attributes through the real section and meta store: the marked definitions of
// the schema's property sets, named "set.property" with their effectivity kinds and sorted without regard to
// case, built once and handed out as the same table.
#include "SectionTestSupport.h"

#include <objsrv/KsomSchema.h>
#include <TestSupport/ComOut.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

constexpr LONG kText = 1;

class SectionLocalAttributes : public SectionTest {
 protected:
  // Property sets with definitions (set, name, effectivity kinds, local), committed.
  struct Definition {
    const char16_t* set;
    const char16_t* name;
    LONG kinds;
    bool local;
  };
  void Define(const std::vector<Definition>& definitions) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Why();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Why();
    for (const Definition& d : definitions) {
      ComPtr<IKSPropertySet> set;
      if (FAILED(metaStore->GetPropertySet(BStr(d.set).Get(), &set)) || !set) {
        ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(d.set), &set)) << Why();
      }
      ComPtr<IKSPropertySet2> typed;
      ASSERT_EQ(S_OK, set->QueryInterface(IID_IKSPropertySet2, Out(typed)));
      ComPtr<DKSPropertyDef2> def;
      ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(d.name), d.kinds, kText, &def)) << Why();
      if (d.local) {
        ASSERT_EQ(S_OK, def->put_PropertyLocation(1)) << Why();
      }
    }
    ASSERT_EQ(S_OK, section->Commit());
  }
};

TEST_F(SectionLocalAttributes, TheMarkedDefinitionsSortedWithoutRegardToCaseAndKeptForTheSection) {
  ASSERT_NO_FATAL_FAILURE(Define({{u"Beta", u"x", 2, true},
                                  {u"alpha", u"Y", 4, true},
                                  {u"alpha", u"shared", 2, false}}));
  ComPtr<IKSSection> section;
  ASSERT_EQ(S_OK, OpenSection(section)) << Why();
  ComPtr<ILocalAttributesCache> cache;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_ILocalAttributesCache, Out(cache)));
  LONG count = -1;
  KSLOCALATTRIBUTE* table = nullptr;
  ASSERT_EQ(S_OK, cache->GetLocalAttributes(&count, &table)) << Why();
  // The schema's own local definitions are there too; ours come in case-blind order and the shared one not.
  std::vector<std::pair<std::string, LONG>> seen;
  std::vector<std::string> names;
  for (LONG i = 0; i < count; ++i) {
    std::string name = WideToUtf8(table[i].name);
    names.push_back(name);
    if (name.rfind("alpha.", 0) == 0 || name.rfind("Beta.", 0) == 0) seen.emplace_back(name, table[i].kinds);
  }
  EXPECT_EQ((std::vector<std::pair<std::string, LONG>>{{"alpha.Y", 4}, {"Beta.x", 2}}), seen);
  for (size_t i = 1; i < names.size(); ++i) {
    std::string previous = names[i - 1], current = names[i];
    for (char& c : previous) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : current) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_LE(previous, current) << i;
  }
  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "CommonPropertySet._INTERNALNAME"));
  LONG again = 0;
  KSLOCALATTRIBUTE* same = nullptr;
  EXPECT_EQ(S_OK, cache->GetLocalAttributes(&again, &same));
  EXPECT_EQ(table, same);
  EXPECT_EQ(count, again);
  EXPECT_EQ(E_INVALIDARG, cache->GetLocalAttributes(nullptr, &same));
}

}  // namespace
