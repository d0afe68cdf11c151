// Programs: each case is code defining Function F() and the value F returns.
#include "ScriptFixture.h"

namespace {

struct Program {
  const char* name;
  const char16_t* code;
  const char* expected;
};

class StatementTest : public ScriptFixture, public ::testing::WithParamInterface<Program> {};

TEST_P(StatementTest, Runs) {
  ASSERT_EQ(control_.AddCode(GetParam().code), S_OK) << Narrow(control_.Error().description) << " line "
                                                     << control_.Error().line;
  EXPECT_EQ(Run(u"F"), GetParam().expected);
}

const Program kPrograms[] = {
    {"IfElseIf", u"Function F()\n  x = 5\n  If x < 3 Then\n    F = \"low\"\n  ElseIf x < 10 Then\n    F = \"mid\"\n"
                 u"  Else\n    F = \"high\"\n  End If\nEnd Function", "String:mid"},
    {"OneLineIf", u"Function F()\n  If 1 = 2 Then F = 1 Else F = 2: F = F + 1\nEnd Function", "Integer:3"},
    {"SelectCase", u"Function F()\n  For i = 1 To 6\n    Select Case i\n      Case 1, 2: s = s & \"a\"\n"
                   u"      Case 3 To 4: s = s & \"b\"\n      Case Is >= 6: s = s & \"c\"\n      Case Else: s = s & \"d\"\n"
                   u"    End Select\n  Next\n  F = s\nEnd Function", "String:aabbdc"},
    {"ForStep", u"Function F()\n  For i = 10 To 1 Step -3: s = s & i & \",\": Next\n  F = s & i\nEnd Function",
     "String:10,7,4,1,-2"},
    {"ExitFor", u"Function F()\n  For i = 1 To 100\n    If i = 4 Then Exit For\n  Next\n  F = i\nEnd Function",
     "Integer:4"},
    {"DoWhileUntil", u"Function F()\n  Do While n < 5: n = n + 1: Loop\n  Do: n = n + 10: Loop Until n > 30\n"
                     u"  F = n\nEnd Function", "Integer:35"},
    {"WhileWend", u"Function F()\n  While n < 3\n    n = n + 1\n  Wend\n  F = n\nEnd Function", "Integer:3"},
    {"ExitDoInsideFor", u"Function F()\n  For i = 1 To 3\n    Do\n      Exit Do\n    Loop\n    n = n + 1\n  Next\n"
                        u"  F = n\nEnd Function", "Integer:3"},
    {"ByRefAndByVal", u"Sub Bump(ByRef a, ByVal b)\n  a = a + 1: b = b + 1\nEnd Sub\n"
                      u"Function F()\n  x = 1: y = 1\n  Bump x, y\n  Call Bump(x, y)\n  F = x & \",\" & y\nEnd Function",
     "String:3,1"},
    {"Recursion", u"Function Fact(n)\n  If n <= 1 Then Fact = 1 Else Fact = n * Fact(n - 1)\nEnd Function\n"
                  u"Function F()\n  F = Fact(10)\nEnd Function", "Long:3628800"},
    {"ExitFunction", u"Function F()\n  F = 1\n  Exit Function\n  F = 2\nEnd Function", "Integer:1"},
    {"GlobalsAndConst", u"Const Prefix = \"R\"\nDim counter\ncounter = 41\nSub Up()\n  counter = counter + 1\nEnd Sub\n"
                        u"Function F()\n  Up\n  F = Prefix & counter\nEnd Function", "String:R42"},
    {"Arrays", u"Function F()\n  Dim a(2), i\n  For i = 0 To 2: a(i) = i * i: Next\n  For Each v In a: s = s & v: Next\n"
               u"  ReDim Preserve a(3)\n  a(3) = 9\n  F = s & a(1) & a(3)\nEnd Function", "String:01419"},
    {"ResumeNext", u"Function F()\n  On Error Resume Next\n  x = 1 / 0\n  n = Err.Number\n  Err.Clear\n"
                   u"  F = n & \":\" & Err.Number\nEnd Function", "String:11:0"},
    {"ResumeNextAcrossCall", u"Sub Bad()\n  Err.Raise 1234, \"src\", \"bad thing\"\n  x = 1\nEnd Sub\n"
                             u"Function F()\n  On Error Resume Next\n  Bad\n  F = Err.Number & \" \" & Err.Description\n"
                             u"End Function", "String:1234 bad thing"},
    {"GotoZeroClears", u"Function F()\n  On Error Resume Next\n  Err.Raise 5\n  On Error GoTo 0\n  F = Err.Number\n"
                       u"End Function", "Long:0"},
    {"LineContinuation", u"Function F()\n  F = 1 + _\n      2\nEnd Function", "Integer:3"},
    {"CommentsAndCase", u"' a comment\nFUNCTION f() ' trailing\n  Rem another\n  DIM X: x = \"ok\"\n  F = X\nEnd Function",
     "String:ok"},
    {"NumberingScript", u"Function IncreaseVersionNumber(v)\n  Dim major, minor, p\n  p = InStr(v, \".\")\n"
                        u"  If p = 0 Then\n    IncreaseVersionNumber = v & \".1\"\n  Else\n"
                        u"    major = Left(v, p - 1): minor = CLng(Mid(v, p + 1))\n"
                        u"    IncreaseVersionNumber = major & \".\" & (minor + 1)\n  End If\nEnd Function\n"
                        u"Function F()\n  F = IncreaseVersionNumber(IncreaseVersionNumber(\"A.9\"))\nEnd Function",
     "String:A.11"},
};
INSTANTIATE_TEST_SUITE_P(Programs, StatementTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptFixture, RunPassesArgumentsAndListsProcedures) {
  ASSERT_EQ(control_.AddCode(u"Function Join2(a, b)\n  Join2 = a & \"-\" & b\nEnd Function\nSub Nothing1()\nEnd Sub"),
            S_OK);
  SAFEARRAY* args = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VariantValue a(u"x"), b(LONG{7});
  LONG i = 0;
  SafeArrayPutElement(args, &i, a.Ptr());
  i = 1;
  SafeArrayPutElement(args, &i, b.Ptr());
  VariantValue result;
  EXPECT_EQ(control_.Run(u"JOIN2", args, result.Ptr()), S_OK);
  SafeArrayDestroy(args);
  EXPECT_EQ(Show(result.Get()), "String:x-7");

  auto procs = control_.Procedures();
  ASSERT_EQ(procs.size(), 2u);
  EXPECT_EQ(procs[0].name, u"Join2");
  EXPECT_EQ(procs[0].numArgs, 2);
  EXPECT_TRUE(procs[0].hasReturnValue);
  EXPECT_EQ(procs[1].numArgs, 0);
  EXPECT_FALSE(procs[1].hasReturnValue);

  EXPECT_EQ(Run(u"Missing"), "error 35");
  EXPECT_EQ(Run(u"Join2"), "error 450");  // two parameters, no arguments
  control_.Reset();
  EXPECT_TRUE(control_.Procedures().empty());
}

TEST_F(ScriptFixture, OptionExplicitRefusesUndeclaredNames) {
  ASSERT_EQ(control_.AddCode(u"Option Explicit\nFunction F()\n  Dim a\n  a = 1\n  b = 2\n  F = a\nEnd Function\n"
                             u"Function G()\n  ReDim list(2)\n  list(2) = 7\n  G = list(2)\nEnd Function"), S_OK);
  EXPECT_EQ(Run(u"F"), "error 500");
  EXPECT_EQ(control_.Error().line, 5);
  EXPECT_EQ(Run(u"G"), "Integer:7");  // ReDim declares
}

TEST_F(ScriptFixture, LanguageIsVbScriptOnly) {
  EXPECT_EQ(control_.SetLanguage(u"vbscript"), S_OK);
  EXPECT_EQ(control_.Language(), u"VBScript");
  EXPECT_EQ(control_.SetLanguage(u"JScript"), E_INVALIDARG);
}

}  // namespace
