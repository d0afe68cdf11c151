// The well-known IDs are spelled out in their two headers only: every other file of the source tree names them.
// The IDs are read from the headers themselves, so an ID added there is checked without changing this test.
#include "KsModelIds.h"

#include <gtest/gtest.h>

#include <Engine/EngineLinks.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kCodeDir = CV_CODE_DIR;
const fs::path kHomes[] = {kCodeDir / "Server/objbase/include/KsModelIds.h",
                           kCodeDir / "Engine/include/Engine/EngineLinks.h"};

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct WellKnownId {
  std::string name;
  std::string first;   // its first field in lower-case hexadecimal without leading zeros: a cheap first look
  std::regex spelled;  // the first three fields of its initializer, in any case and spacing
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A hexadecimal field without its leading zeros.
std::string Field(const std::string& hex) {
  std::ostringstream out;
  out << std::hex << std::stoul(hex, nullptr, 16);
  return out.str();
}

// "inline constexpr GUID kKsName = {0xD1, 0xD2, 0xD3, ..." in a header.
std::vector<WellKnownId> IdsOf(const std::string& header) {
  static const std::regex definition(
      R"(constexpr GUID (\w+) = \{0x([0-9A-Fa-f]+), 0x([0-9A-Fa-f]+), 0x([0-9A-Fa-f]+),)");
  std::vector<WellKnownId> ids;
  for (std::sregex_iterator it(header.begin(), header.end(), definition), end; it != end; ++it) {
    const std::string first = Field((*it)[2].str());
    const std::string fields = "0x0*" + first + R"(\s*,\s*0x0*)" + Field((*it)[3].str()) + R"(\s*,\s*0x0*)" +
                               Field((*it)[4].str()) + R"(\b)";
    ids.push_back({(*it)[1].str(), first, std::regex(fields, std::regex::icase)});
  }
  return ids;
}

std::vector<WellKnownId> AllIds() {
  std::vector<WellKnownId> all;
  for (const fs::path& home : kHomes) {
    std::vector<WellKnownId> ids = IdsOf(Read(home));
    all.insert(all.end(), ids.begin(), ids.end());
  }
  return all;
}

bool IsSource(const fs::path& path) {
  static const std::vector<std::string> kinds = {".cpp", ".h", ".hpp", ".inl", ".c", ".idl"};
  for (const std::string& kind : kinds) {
    if (path.extension() == kind) return true;
  }
  return false;
}

TEST(ModelIdsTest, TheHeadersNameEveryListedId) {
  const std::vector<WellKnownId> ids = AllIds();
  EXPECT_GE(ids.size(), 30u);
  std::vector<std::string> expected = {"kKsVersionLink", "kKsRelatedItemLink", "kKsDocumentContainmentLink",
                                       "kKsClassPropertySetLink", "kKsSubContextLink"};
  for (const std::string& name : expected) {
    bool found = false;
    for (const WellKnownId& id : ids) found = found || id.name == name;
    EXPECT_TRUE(found) << name;
  }
}

TEST(ModelIdsTest, TheMatcherFindsAnIdInAnyCaseAndSpacingButNotANeighbour) {
  const std::vector<WellKnownId> ids = IdsOf("inline constexpr GUID kKsX = {0x0ABC073F, 0xED4F, 0x11D1, {0}};");
  ASSERT_EQ(ids.size(), 1u);
  struct Case {
    const char* text;
    bool spelled;
  } cases[] = {
      {"const GUID k = {0x0ABC073F, 0xED4F, 0x11D1, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};", true},
      {"GUID{0x0abc073f,0xed4f,0x11d1,{}}", true},
      {"{\n    0xABC073F, 0xED4F,\n 0x11D1, {}}", true},
      {"TreeLink(0x0ABC073F)", false},
      {"{0x0ABC073F, 0xED4F, 0x11D0, {0xB3, 0x7E}}", false},
      {"{0x0ABC073F, 0xED4F, 0x11D10, {}}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(std::regex_search(c.text, ids[0].spelled), c.spelled);
  }
}

TEST(ModelIdsTest, NoSourceFileSpellsOutAWellKnownId) {
  const std::vector<WellKnownId> ids = AllIds();
  ASSERT_FALSE(ids.empty());
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kCodeDir)) {
    if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
    bool home = false;
    for (const fs::path& h : kHomes) home = home || fs::equivalent(h, entry.path());
    if (home) continue;
    const std::string text = Lower(Read(entry.path()));
    for (const WellKnownId& id : ids) {
      if (text.find(id.first) == std::string::npos || !std::regex_search(text, id.spelled)) continue;
      found.push_back(entry.path().string() + ": " + id.name);
    }
  }
  EXPECT_TRUE(found.empty()) << [&] {
    std::string list;
    for (const std::string& f : found) list += f + "\n";
    return list;
  }();
}

}  // namespace
