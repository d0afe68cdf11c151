// Compilation errors with their place, run-time errors with the statement they happen in, and the bounds that
// stop a script that runs away.
#include "ScriptFixture.h"

#include <pthread.h>

#include <string>

namespace {

struct SyntaxCase {
  const char16_t* code;
  LONG number;
  LONG line;
  LONG column;
};

class SyntaxErrorTest : public ScriptFixture, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(SyntaxErrorTest, ReportsPlace) {
  const SyntaxCase& c = GetParam();
  HRESULT hr = control_.AddCode(c.code);
  EXPECT_EQ(hr, MAKE_HRESULT(1, 10, c.number)) << Narrow(c.code);
  const ScriptError& e = control_.Error();
  EXPECT_EQ(e.hr, hr);
  EXPECT_EQ(e.number, c.number) << Narrow(c.code);
  EXPECT_EQ(e.line, c.line) << Narrow(c.code);
  EXPECT_EQ(e.column, c.column) << Narrow(c.code);
  EXPECT_EQ(e.source, u"VBScript compilation error");
  EXPECT_FALSE(e.description.empty());
  // Nothing of the failed code was added.
  EXPECT_TRUE(control_.Procedures().empty());
}

const SyntaxCase kSyntax[] = {
    {u"x = ", 1023, 1, 5},
    {u"Function F()\n  x = 1\n  If x Then\nEnd Function", 1012, 4, 5},
    {u"Sub S()\n  x = 1\n    y = \"abc\nEnd Sub", 1033, 3, 9},
    {u"x = 1 +* 2", 1023, 1, 8},
    {u"a = 1 2", 1025, 1, 7},
    {u"x = $", 1032, 1, 5},
    {u"Function F(a, a)\nEnd Function", 1041, 1, 15},
    {u"Function F()\nEnd Sub", 1015, 2, 5},
    {u"Sub S()\n  For i = 1 To 3\n  x = 1\nEnd Sub", 1020, 4, 1},
    {u"Sub S()\n  Select Case x\n  Case 1\n  End Sub\nEnd Sub", 1022, 4, 7},
    {u"Sub S()\n  Do\n  Loop Whil x\nEnd Sub", 1025, 3, 8},
    {u"Sub S()\n  Exit Function\nEnd Sub", 1039, 2, 3},
    {u"Sub A()\nEnd Sub\nSub a()\nEnd Sub", 1041, 3, 5},
    {u"x = New Thing", 1002, 1, 5},
    {u"Function F()\n  x = (1\nEnd Function", 1006, 2, 9},
};
INSTANTIATE_TEST_SUITE_P(Syntax, SyntaxErrorTest, ::testing::ValuesIn(kSyntax));

TEST_F(ScriptFixture, ProcedureOfAnEarlierPieceCannotBeRedefined) {
  ASSERT_EQ(control_.AddCode(u"Function F()\n  F = 1\nEnd Function"), S_OK);
  EXPECT_EQ(control_.AddCode(u"x = 1\n\nSub f()\nEnd Sub"), MAKE_HRESULT(1, 10, 1041));
  EXPECT_EQ(control_.Error().line, 3);
  EXPECT_EQ(control_.Error().column, 5);
  EXPECT_EQ(control_.Error().source, u"VBScript compilation error");
  EXPECT_EQ(Run(u"F"), "Integer:1");
}

TEST_F(ScriptFixture, DeepNestingIsASyntaxErrorNotACrash) {
  std::u16string parens = u"x = " + std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')');
  EXPECT_EQ(control_.AddCode(parens), MAKE_HRESULT(1, 10, 1002));
  std::u16string chain = u"x = 1";
  for (int i = 0; i < 100000; ++i) chain += u" + 1";
  EXPECT_EQ(control_.AddCode(chain), MAKE_HRESULT(1, 10, 1002));
  std::u16string nots = u"x = " + [] { std::u16string s; for (int i = 0; i < 5000; ++i) s += u"Not "; return s; }() + u"1";
  EXPECT_EQ(control_.AddCode(nots), MAKE_HRESULT(1, 10, 1002));
  std::u16string ifs;
  for (int i = 0; i < 5000; ++i) ifs += u"If 1 Then\n";
  EXPECT_EQ(control_.AddCode(ifs), MAKE_HRESULT(1, 10, 1002));
}

TEST_F(ScriptFixture, RuntimeErrorNamesStatementLineAndText) {
  ASSERT_EQ(control_.AddCode(u"Function F()\n  x = 1\n  y = x / 0\nEnd Function"), S_OK);
  EXPECT_EQ(Run(u"F"), "error 11");
  const ScriptError& e = control_.Error();
  EXPECT_EQ(e.hr, MAKE_HRESULT(1, 10, 11));
  EXPECT_EQ(e.line, 3);
  EXPECT_EQ(e.column, 3);
  EXPECT_EQ(e.source, u"VBScript runtime error");
  EXPECT_EQ(e.text, u"  y = x / 0");
}

TEST_F(ScriptFixture, RaisedErrorKeepsItsNumberSourceAndDescription) {
  ASSERT_EQ(control_.AddCode(u"Sub S()\n  Err.Raise vbObjectError + 7, \"Numbering\", \"no more numbers\"\nEnd Sub"), S_OK);
  EXPECT_EQ(control_.Run(u"S", nullptr, nullptr), static_cast<HRESULT>(0x80040007));
  EXPECT_EQ(control_.Error().source, u"Numbering");
  EXPECT_EQ(control_.Error().description, u"no more numbers");
  EXPECT_EQ(control_.Error().line, 2);
}

struct BoundCase {
  const char* name;
  const char16_t* code;
  HRESULT hr;
};

class BoundTest : public ScriptFixture, public ::testing::WithParamInterface<BoundCase> {};

// Each runaway is stopped, reported, and leaves the control usable.
TEST_P(BoundTest, StopsAndReports) {
  ScriptLimits limits;
  limits.maxSteps = 200'000;
  limits.maxMemory = 16 << 20;
  control_.SetLimits(limits);
  ASSERT_EQ(control_.AddCode(GetParam().code), S_OK) << Narrow(control_.Error().description);
  EXPECT_EQ(control_.Run(u"F", nullptr, nullptr), GetParam().hr);
  EXPECT_GT(control_.Error().line, 0);
  EXPECT_FALSE(control_.Error().description.empty());
  EXPECT_EQ(Eval(u"1 + 1"), "Integer:2");
}

const BoundCase kBounds[] = {
    {"EndlessLoop", u"Sub F()\n  Do\n  Loop\nEnd Sub", E_ABORT},
    {"EndlessLoopUnderResumeNext", u"Sub F()\n  On Error Resume Next\n  Do: x = 1 / 0: Loop\nEnd Sub", E_ABORT},
    {"EndlessForWithoutProgress", u"Sub F()\n  For i = 1 To 2 Step 0: Next\nEnd Sub", E_ABORT},
    {"EndlessRecursion", u"Function F()\n  F = F() + 1\nEnd Function", MAKE_HRESULT(1, 10, 28)},
    {"GrowingText", u"Sub F()\n  s = \"x\"\n  Do: s = s & s: Loop\nEnd Sub", MAKE_HRESULT(1, 10, 7)},
    {"HugeArray", u"Sub F()\n  Dim a(100000000)\nEnd Sub", MAKE_HRESULT(1, 10, 7)},
    {"ManyArrays", u"Sub F()\n  Dim a()\n  Do: ReDim a(100000): Loop\nEnd Sub", MAKE_HRESULT(1, 10, 7)},
    {"CopiesIntoArray", u"Sub F()\n  s = Space(100000)\n  Dim a(1000)\n  For i = 0 To 1000: a(i) = s: Next\nEnd Sub",
     MAKE_HRESULT(1, 10, 7)},
    {"NestedArrays", u"Sub F()\n  a = Array(1)\n  Do: a = Array(a, a): Loop\nEnd Sub", MAKE_HRESULT(1, 10, 7)},
    {"ManyStrings", u"Sub F()\n  Do: s = Space(1000000): Loop\nEnd Sub", MAKE_HRESULT(1, 10, 7)},
};
INSTANTIATE_TEST_SUITE_P(Bounds, BoundTest, ::testing::ValuesIn(kBounds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptFixture, BoundsAreSettable) {
  ASSERT_EQ(control_.AddCode(u"Function F()\n  For i = 1 To 1000: n = n + 1: Next\n  F = n\nEnd Function\n"
                             u"Function R(d)\n  If d = 0 Then R = 0 Else R = R(d - 1) + 1\nEnd Function"),
            S_OK);
  EXPECT_EQ(Run(u"F"), "Integer:1000");
  ScriptLimits tight;
  tight.maxSteps = 100;
  tight.maxCallDepth = 5;
  control_.SetLimits(tight);
  EXPECT_EQ(control_.Run(u"F", nullptr, nullptr), E_ABORT);
  EXPECT_EQ(Eval(u"R(4)"), "Integer:4");
  EXPECT_EQ(Eval(u"R(5)"), "error 28");
}

TEST_F(ScriptFixture, StackIsGuardedWhateverTheDepthLimit) {
  ScriptLimits loose;
  loose.maxCallDepth = 10'000'000;
  loose.maxSteps = 100'000'000;
  control_.SetLimits(loose);
  ASSERT_EQ(control_.AddCode(u"Function F()\n  If True Then\n    Do\n      F = F() + 1\n    Loop\n  End If\nEnd Function"),
            S_OK);
  EXPECT_EQ(Run(u"F"), "error 28");
}

TEST_F(ScriptFixture, GlobalCodeIsBoundedToo) {
  ScriptLimits limits;
  limits.maxSteps = 10'000;
  control_.SetLimits(limits);
  EXPECT_EQ(control_.AddCode(u"Do\nLoop"), E_ABORT);
  EXPECT_EQ(control_.Error().line, 1);
}

}  // namespace

namespace {

// A thread with a small stack: recursion stops with "Out of stack space" before the stack runs out.
TEST(ScriptStackTest, SmallThreadStackIsRespected) {
  std::string outcome;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  auto body = [](void* arg) -> void* {
    ScriptControl control;
    ScriptLimits loose;
    loose.maxCallDepth = 10'000'000;
    control.SetLimits(loose);
    control.AddCode(u"Function F()\n  F = F() + 1\nEnd Function");
    HRESULT hr = control.Run(u"F", nullptr, nullptr);
    *static_cast<std::string*>(arg) = hr == MAKE_HRESULT(1, 10, 28) ? "stopped" : "hr " + std::to_string(hr);
    return nullptr;
  };
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, body, &outcome), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(outcome, "stopped");
}

}  // namespace
