#include "PathParser.h"

#include <Base/Utf.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A compact rendering of a parsed path: steps as "[?][!]<kind>(<id text>)", joined by '.', then "=name" for a
// property; alternatives joined by " ; ".
std::string Describe(const PathExpression& path) {
  std::string out;
  for (const PathAlternative& alt : path.alternatives) {
    if (!out.empty()) out += " ; ";
    std::string steps;
    for (const PathStep& step : alt.steps) {
      if (!steps.empty()) steps += ".";
      if (step.filter) steps += "?";
      if (step.closure) steps += "!";
      static const char* const kKinds[] = {"class", "up", "down", "pivot*", "pivot%"};
      steps += kKinds[static_cast<int>(step.move)];
      if (step.move != PathMove::ClassItem) {
        steps += "(" + WideToUtf8(PathParser::FormatIdText(step.role)).substr(1, 8) + ")";
      }
    }
    out += steps;
    if (!alt.property.empty()) out += "=" + WideToUtf8(alt.property);
  }
  return out;
}

TEST(PathParser, ParsesEveryStepForm) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"CommonPropertySet._INTERNALNAME", "=CommonPropertySet._INTERNALNAME"},
      {"*class%.CommonPropertySet._INTERNALNAME", "class=CommonPropertySet._INTERNALNAME"},
      {"*CLASS%._ISENCLOSURE", "class=_ISENCLOSURE"},
      {"*class%.*X20562E0CDAB9492981078D9437C3B617%", "class.up(20562E0C)"},
      {"%XC4800880716F11D1B47B000000000000*.!%XC4800880716F11D1B47B000000000000*",
       "down(C4800880).!down(C4800880)"},
      {"*xc4800881716f11d1b47b000000000000%", "up(C4800881)"},
      {"?%X04750734ED4F21D0B37E000000000000*", "?down(04750734)"},
      {"?!*XC4800880716F11D1B47B000000000000%", "?!up(C4800880)"},
      {"&XC4900001716F11D1B47B000000000000*.CommonPropertySet._DISPLAYNAME",
       "pivot*(C4900001)=CommonPropertySet._DISPLAYNAME"},
      {"&XC4900001716F11D1B47B000000000000%", "pivot%(C4900001)"},
      {"P;*X14DD99E3520311D10000000000000000%.P", "=P ; up(14DD99E3)=P"},
      {"*X04750722ED4F11D0B37E000000000000%;*X04750721ED4F11D0B37E000000000000%", "up(04750722) ; up(04750721)"},
      {"__WORKFLOW_STATE", "=__WORKFLOW_STATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PathExpression path;
    ASSERT_EQ(PathParser::Parse(Utf8ToWide(c.text), &path, nullptr), S_OK);
    EXPECT_EQ(Describe(path), c.expected);
  }
}

TEST(PathParser, RejectsMalformedTextWithCodeAndMessage) {
  struct Case {
    const char* text;
    HRESULT code;
  } cases[] = {
      {"", KSCI_E_PATH_UNEXPECTED_END},
      {"P;", KSCI_E_PATH_UNEXPECTED_END},
      {";P", KSCI_E_PATH_UNEXPECTED_END},
      {"*class%.", KSCI_E_PATH_UNEXPECTED_END},
      {"*XC4800880716F11D1B47B000000000000", KSCI_E_PATH_UNEXPECTED_END},
      {"*XC4800880716F11D1B47B00000000000%", KSCI_E_PATH_INVALID_ROUTE},    // 31 digits
      {"*XC4800880716F11D1B47B0000000000000%", KSCI_E_PATH_INVALID_ROUTE},  // 33 digits
      {"*XG4800880716F11D1B47B000000000000%", KSCI_E_PATH_INVALID_ROUTE},   // not hex
      {"*C4800880716F11D1B47B000000000000X%", KSCI_E_PATH_INVALID_ROUTE},   // no leading X
      {"*XC4800880716F11D1B47B000000000000*", KSCI_E_PATH_INVALID_ROUTE},   // closed by its own opener
      {"%XC4800880716F11D1B47B000000000000%", KSCI_E_PATH_INVALID_ROUTE},
      {"%class*", KSCI_E_PATH_INVALID_ROUTE},
      {"*X-4800880716F11D1B47B000000000000%", KSCI_E_PATH_INVALID_ROUTE},
      {"?P", KSCI_E_PATH_INVALID_ROUTE},
      {"!?*class%", KSCI_E_PATH_INVALID_ROUTE},  // '?' must come first
      {"*class%P", KSCI_E_PATH_DOT_EXPECTED},
      {"*class%;;P", KSCI_E_PATH_UNEXPECTED_END},
      {"*class%..P", KSCI_E_PATH_INVALID_ROUTE},
      {"P;*class%..P", KSCI_E_PATH_INVALID_ROUTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PathExpression path;
    path.alternatives.resize(1);
    std::u16string message;
    EXPECT_EQ(PathParser::Parse(Utf8ToWide(c.text), &path, &message), c.code);
    EXPECT_TRUE(path.alternatives.empty());
    EXPECT_NE(WideToUtf8(message).find("position"), std::string::npos);
  }
}

TEST(PathParser, IdTextRoundTripsInRegistryOrder) {
  GUID id{};
  ASSERT_TRUE(PathParser::ParseIdText(u"X04750734ED4F21D0B37E00000000000A", &id));
  EXPECT_EQ(id.Data1, 0x04750734u);
  EXPECT_EQ(id.Data2, 0xED4F);
  EXPECT_EQ(id.Data3, 0x21D0);
  EXPECT_EQ(id.Data4[0], 0xB3);
  EXPECT_EQ(id.Data4[7], 0x0A);
  EXPECT_EQ(PathParser::FormatIdText(id), u"X04750734ED4F21D0B37E00000000000A");
  EXPECT_FALSE(PathParser::ParseIdText(u"Y04750734ED4F21D0B37E00000000000A", &id));
}

}  // namespace
