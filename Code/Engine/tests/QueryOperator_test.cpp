#include "QueryOperator.h"

#include "QueryCriterion.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// A value or operand written as text: "" = none / VT_NULL, "empty" = VT_EMPTY, "i:<n>" = VT_I4, "d:<x>" =
// VT_DATE, "b:<0|1>" = VT_BOOL, anything else (after an optional leading '\'') = VT_BSTR.
StoreValue Value(const std::string& text) {
  StoreValue v;
  if (text.empty()) return v;
  if (text.rfind("i:", 0) == 0) {
    v.vt = VT_I4;
    v.i = std::stoll(text.substr(2));
  } else if (text.rfind("d:", 0) == 0) {
    v.vt = VT_DATE;
    v.d = std::stod(text.substr(2));
  } else if (text.rfind("b:", 0) == 0) {
    v.vt = VT_BOOL;
    v.i = text[2] == '1' ? -1 : 0;
  } else {
    v.vt = VT_BSTR;
    v.s = Utf8ToWide(text[0] == '\'' ? text.substr(1) : text);
  }
  return v;
}

class Operand {
 public:
  explicit Operand(const std::string& text) {
    VariantInit(&v_);
    if (text == "empty") return;
    StoreValue value = Value(text);
    EXPECT_GE(StoreValueToVariant(value, &v_), 0);
  }
  ~Operand() { VariantClear(&v_); }
  const VARIANT& Get() const { return v_; }

 private:
  VARIANT v_;
};

struct Case {
  ULONG code;
  const char* value;
  const char* operand;
  bool meets;
};

const Case kCases[] = {
    {1, "Report", "report", true},   {1, "", "x", false},          {1, "", "", true},
    {1, "i:5", "5", true},           {1, "i:5", "five", false},    {1, "'", "", true},
    {2, "i:3", "i:5", true},         {2, "i:5", "i:5", false},     {3, "i:5", "i:5", true},
    {4, "i:4", "i:5", false},        {5, "d:45000", "d:44999", true}, {5, "", "d:1", false},
    {2, "abc", "ABD", true},         {5, "b:1", "b:0", false},     // VT_BOOL true is -1
    {6, "a", "b", true},             {6, "a", "A", false},         {6, "", "b", false},
    {6, "a", "empty", true},         {6, "a", "'", true},          {6, "'", "'", false},
    {7, "Hello World", "WORLD", true}, {7, "Hello", "xyz", false}, {8, "Hello", "xyz", true},
    {8, "", "x", true},              {8, "Hello", "ell", false},
    {9, "", "x", true},              {9, "'", "x", true},          {9, "a", "", false},
    {10, "", "x", true},             {10, "x", "X", false},        {10, "a", "", true},
    {10, "", "", false},             {10, "i:5", "i:6", true},
    {11, "report.doc", "*.DOC", true}, {11, "report.doc", "*.txt", false},
    {12, "abc", "b", true},          {12, "abc", "A", false},      {12, "", "a", true},
    {13, "Abc", "ab", true},         {13, "ab", "abc", false},     {13, "", "a", false},
    {14, "file.txt", ".TXT", true},  {14, "txt", "file.txt", false},
    {15, "a*b", "a\\*b", true},      {15, "axb", "a\\*b", false},  {15, "abc", "a?c", true},
    {15, "ac", "a?c", false},        {15, "domain\\alice", "*\\\\ALICE", true}, {15, "abc", "*", true},
    {15, "", "*", false},
};

TEST(QueryOperator, TableOfCodes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.code) + " '" + c.value + "' '" + c.operand + "'");
    Operand operand(c.operand);
    EXPECT_EQ(QueryOperator::Meets(c.code, Value(c.value), operand.Get()), c.meets);
  }
}

// One criterion applied to many values of several types (its operand converted once per type) answers every
// one as a criterion made for that value alone.
TEST(QueryOperator, OneCriterionAnswersEachValueAsAFreshOne) {
  for (const Case& c : kCases) {
    Operand operand(c.operand);
    const QueryCriterion reused(c.code, operand.Get());
    for (const Case& other : kCases) {
      SCOPED_TRACE(std::to_string(c.code) + " '" + other.value + "' '" + c.operand + "'");
      const StoreValue value = Value(other.value);
      EXPECT_EQ(reused.Meets(value), QueryCriterion(c.code, operand.Get()).Meets(value));
    }
  }
}

TEST(QueryOperator, OnlyKnownCodesAreValid) {
  for (ULONG code = 0; code <= 30; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(QueryOperator::IsValid(code), code >= 1 && code <= 15);
  }
}

TEST(QueryOperator, PathCriterionHoldsWhenAnyReachedValueMeetsIt) {
  Operand b("b");
  EXPECT_TRUE(QueryOperator::Holds(1, {Value("a"), Value("B")}, b.Get()));
  EXPECT_FALSE(QueryOperator::Holds(1, {Value("a")}, b.Get()));
  EXPECT_TRUE(QueryOperator::Holds(9, {}, b.Get()));   // nothing reached: no value
  EXPECT_TRUE(QueryOperator::Holds(10, {}, b.Get()));  // absence differs from "b"
  EXPECT_FALSE(QueryOperator::Holds(9, {Value("a")}, b.Get()));
}

}  // namespace
