// Operators, conversions and built-in functions, each case an expression and the type and text it yields.
#include "ScriptFixture.h"

namespace {

struct Case {
  const char16_t* expression;
  const char* expected;
};

class ExpressionTest : public ScriptFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(ExpressionTest, Evaluates) { EXPECT_EQ(Eval(GetParam().expression), GetParam().expected) << Narrow(GetParam().expression); }

const Case kArithmetic[] = {
    {u"1 + 2", "Integer:3"},
    {u"32767 + 1", "Long:32768"},             // Integer grows into Long
    {u"2147483647 + 1", "Double:2147483648"},  // and Long into Double
    {u"\"1\" + 1", "Double:2"},                // text with a number is a number
    {u"\"1\" + \"1\"", "String:11"},           // two texts are joined
    {u"\"a\" + Empty", "String:a"},
    {u"1 & 2", "String:12"},
    {u"Null & \"x\"", "String:x"},
    {u"Null + 1", "Null"},
    {u"7 / 2", "Double:3.5"},
    {u"7 \\ 2", "Integer:3"},
    {u"7 Mod 3", "Integer:1"},
    {u"-7 Mod 3", "Integer:-1"},
    {u"2 ^ 10", "Double:1024"},
    {u"-2 ^ 2", "Double:-4"},  // unary minus binds looser than ^
    {u"2 + 3 * 4", "Integer:14"},
    {u"(2 + 3) * 4", "Integer:20"},
    {u"1 + 2 & 3", "String:33"},  // & binds looser than +
    {u"True + True", "Integer:-2"},
    {u"&HFF", "Integer:255"},
    {u"&HFFFF", "Integer:-1"},
    {u"&O17", "Integer:15"},
    {u"1.5E3", "Double:1500"},
    {u"CInt(2.5)", "Integer:2"},   // conversions round half to even
    {u"CInt(3.5)", "Integer:4"},
    {u"CLng(\"42\")", "Long:42"},
    {u"CLng(\"0042\") & CLng(\"-7\")", "String:42-7"},
    {u"\"10\" * \"2\"", "Double:20"},
    {u"CLng(\"12a\")", "error 13"},
    {u"CDbl(\"1.25\")", "Double:1.25"},
    {u"CStr(True)", "String:True"},
    {u"CBool(\"False\")", "Boolean:False"},
    {u"CBool(5)", "Boolean:True"},
    {u"#2024-01-31# + 1", "Date:2/1/2024"},
    {u"#2024-03-01# - #2024-02-01#", "Double:29"},
};
INSTANTIATE_TEST_SUITE_P(Arithmetic, ExpressionTest, ::testing::ValuesIn(kArithmetic));

const Case kComparisons[] = {
    {u"1 < 2", "Boolean:True"},
    {u"\"a\" < \"b\"", "Boolean:True"},
    {u"\"B\" < \"a\"", "Boolean:True"},   // binary comparison
    {u"10 < \"9\"", "Boolean:True"},      // a number is less than any text
    {u"Empty = 0", "Boolean:True"},
    {u"Empty = \"\"", "Boolean:True"},
    {u"Null = Null", "Null"},
    {u"1 = 1.0", "Boolean:True"},
    {u"Not True", "Boolean:False"},
    {u"Not 0", "Integer:-1"},
    {u"True And False", "Boolean:False"},
    {u"6 And 3", "Integer:2"},
    {u"6 Or 3", "Integer:7"},
    {u"True Xor True", "Boolean:False"},
    {u"1 = 1 And 2 = 2", "Boolean:True"},
    {u"Not 1 = 2", "Boolean:True"},
};
INSTANTIATE_TEST_SUITE_P(Comparisons, ExpressionTest, ::testing::ValuesIn(kComparisons));

const Case kFunctions[] = {
    {u"Len(\"abc\")", "Long:3"},
    {u"Len(Null)", "Null"},
    {u"Left(\"abcdef\", 2)", "String:ab"},
    {u"Right(\"abcdef\", 2)", "String:ef"},
    {u"Right(\"ab\", 5)", "String:ab"},
    {u"Mid(\"abcdef\", 2, 3)", "String:bcd"},
    {u"Mid(\"abcdef\", 5)", "String:ef"},
    {u"Mid(\"abc\", 9)", "String:"},
    {u"Mid(\"abc\", 0)", "error 5"},
    {u"InStr(\"hello\", \"l\")", "Long:3"},
    {u"InStr(4, \"hello\", \"l\")", "Long:4"},
    {u"InStr(1, \"HELLO\", \"l\", 1)", "Long:3"},
    {u"InStrRev(\"hello\", \"l\")", "Long:4"},
    {u"UCase(\"abc\") & LCase(\"DEF\")", "String:ABCdef"},
    {u"\"[\" & Trim(\"  x  \") & \"]\"", "String:[x]"},
    {u"Replace(\"a-b-c\", \"-\", \"+\")", "String:a+b+c"},
    {u"Replace(\"a-b-c\", \"-\", \"+\", 1, 1)", "String:a+b-c"},
    {u"String(3, \"x\")", "String:xxx"},
    {u"Space(2) & \"|\"", "String:  |"},
    {u"StrReverse(\"abc\")", "String:cba"},
    {u"StrComp(\"a\", \"A\", 1)", "Integer:0"},
    {u"Asc(\"A\") & Chr(66)", "String:65B"},
    {u"Hex(255) & Oct(8)", "String:FF10"},
    {u"Right(\"000\" & 7, 3)", "String:007"},
    {u"Int(-2.5)", "Double:-3"},
    {u"Fix(-2.5)", "Double:-2"},
    {u"Abs(-3)", "Integer:3"},
    {u"Sgn(-0.5)", "Integer:-1"},
    {u"Round(1.25, 1)", "Double:1.2"},  // half to even
    {u"Round(2.5)", "Double:2"},
    {u"Sqr(16)", "Double:4"},
    {u"IsNumeric(\"12\") & IsNumeric(\"x\")", "String:TrueFalse"},
    {u"IsEmpty(Empty) And IsNull(Null)", "Boolean:True"},
    {u"TypeName(1) & TypeName(\"\") & TypeName(1.5)", "String:IntegerStringDouble"},
    {u"VarType(\"x\")", "Integer:8"},
    {u"Year(#2024-05-17#) & \"/\" & Month(#2024-05-17#) & \"/\" & Day(#2024-05-17#)", "String:2024/5/17"},
    {u"Weekday(#2024-05-17#)", "Integer:6"},
    {u"DateSerial(2024, 13, 1)", "Date:1/1/2025"},
    {u"DateAdd(\"m\", 1, #2024-01-31#)", "Date:2/29/2024"},
    {u"DateAdd(\"d\", -1, #2024-03-01#)", "Date:2/29/2024"},
    {u"DateDiff(\"d\", #2024-01-01#, #2024-03-01#)", "Long:60"},
    {u"DateDiff(\"yyyy\", #2023-12-31#, #2024-01-01#)", "Long:1"},
    {u"DateDiff(\"s\", #100-01-01#, #9999-12-31#)", "error 6"},
    {u"DateDiff(\"ww\", #2024-01-01#, #2024-01-20#)", "Long:2"},
    {u"Len(vbCrLf)", "Long:2"},
    {u"FormatDateTime(#2024-05-17 14:05:09#, 2)", "String:5/17/2024"},
    {u"FormatDateTime(#2024-05-17 14:05:09#, 4)", "String:14:05"},
    {u"FormatDateTime(#2024-05-17#, 1)", "String:Friday, May 17, 2024"},
    {u"MonthName(2) & MonthName(12, True)", "String:FebruaryDec"},
    {u"WeekdayName(1) & WeekdayName(1, True, vbMonday)", "String:SundayMon"},
    {u"MonthName(13)", "error 5"},
    {u"UBound(Split(\"a.b.c\", \".\"))", "Long:2"},
    {u"Join(Split(\"a.b.c\", \".\"), \"-\")", "String:a-b-c"},
    {u"Split(\"a,b,c\", \",\", 2)(1)", "String:b,c"},
    {u"UBound(Split(\"\"))", "Long:-1"},
    {u"UBound(Array()) & LBound(Array(1))", "String:-10"},
    {u"Join(Array(1, \"x\", Null), \"\")", "String:1x"},
    {u"TypeName(Array(1))", "String:Variant()"},
    {u"UBound(5)", "error 13"},
    {u"Len(\"a\", \"b\")", "error 450"},
    {u"CInt(\"x\")", "error 13"},
    {u"CInt(40000)", "error 6"},
    {u"1 / 0", "error 11"},
    {u"5 Mod 0", "error 11"},
    {u"CStr(Null)", "error 94"},
};
INSTANTIATE_TEST_SUITE_P(Functions, ExpressionTest, ::testing::ValuesIn(kFunctions));

}  // namespace
