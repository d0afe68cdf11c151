// Seeded random and mutated inputs to the lexer, parser and evaluator: whatever the text, the control answers
// with success or a located error, and never crashes, hangs or leaks (the sanitizer build runs this too).
#include "ScriptFixture.h"

#include <random>
#include <string>
#include <vector>

namespace {

const char16_t* const kCorpus[] = {
    u"Function IncreaseVersionNumber(v)\n  Dim p\n  p = InStr(v, \".\")\n  If p = 0 Then\n"
    u"    IncreaseVersionNumber = v & \".1\"\n  Else\n    IncreaseVersionNumber = Left(v, p) & (CLng(Mid(v, p + 1)) + 1)\n"
    u"  End If\nEnd Function",
    u"Function F(a, b)\n  Select Case a\n    Case 1, 2: F = b\n    Case 3 To 5: F = b & b\n    Case Is > 9: F = -b\n"
    u"    Case Else: F = Null\n  End Select\nEnd Function",
    u"Sub S(ByRef x)\n  On Error Resume Next\n  For i = 1 To 10 Step 2\n    x = x + i / (i - 5)\n  Next\n"
    u"  Do While x < 100: x = x * 2: Loop\n  Err.Raise 5\nEnd Sub",
    u"Dim a(3)\nConst c = #2024-02-29#\nFunction G()\n  For Each v In a: G = G & v: Next\n"
    u"  G = G & DateAdd(\"m\", 1, c) & Hex(&HFF) & 1.5E3\nEnd Function",
    u"Function W(d)\n  With d\n    .Name = .Name & 1\n    W = .Format(.Name, 2)\n  End With\nEnd Function",
    u"Function R(n)\n  If n > 0 Then R = R(n - 1) + 1 Else R = 0\nEnd Function\nx = R(3) ' comment\nRem more",
};

const char* const kVocabulary[] = {
    "Function", "Sub", "End", "If", "Then", "Else", "ElseIf", "Select", "Case", "For", "Each", "In", "To", "Step",
    "Next", "Do", "Loop", "While", "Until", "Wend", "Exit", "Dim", "ReDim", "Preserve", "Const", "Set", "Call",
    "On", "Error", "Resume", "With", ".Name", "GoTo", "0", "1", "-7", "3.25", "&HFF", "#1/2/2024#", "\"txt\"", "\"\"", "x", "y",
    "F", "Len", "Mid", "Err", "Nothing", "Null", "Empty", "True", "(", ")", ",", ".", "+", "-", "*", "/", "\\",
    "^", "&", "=", "<>", "<", ">=", "And", "Or", "Not", "Mod", "Is", ":", "\n", "\n", " _\n", "'c\n", "[a b]",
};

class ParserFuzz : public ScriptFixture {
 protected:
  ParserFuzz() {
    ScriptLimits limits;
    limits.maxSteps = 2000;
    limits.maxCallDepth = 20;
    limits.maxMemory = 1 << 20;
    control_.SetLimits(limits);
  }

  // Adds the code; when it parses, runs each of its procedures with Empty arguments.
  void Exercise(const std::u16string& code) {
    control_.Reset();
    HRESULT hr = control_.AddCode(code);
    if (FAILED(hr)) {
      const ScriptError& e = control_.Error();
      ASSERT_EQ(e.hr, hr);
      ASSERT_GE(e.line, 0);
      ASSERT_FALSE(e.description.empty());
      if (e.source == u"VBScript compilation error") {
        ASSERT_GT(e.line, 0);
      }
      return;
    }
    for (const ScriptProcedure& p : control_.Procedures()) {
      SAFEARRAY* args = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(p.numArgs));
      VariantValue result;
      control_.Run(p.name, args, result.Ptr());
      SafeArrayDestroy(args);
    }
  }

  std::mt19937 random_{20261213};
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
};

TEST_F(ParserFuzz, TokenSoup) {
  for (int round = 0; round < 1500; ++round) {
    std::u16string code;
    size_t count = 1 + Pick(40);
    for (size_t i = 0; i < count; ++i) {
      for (const char* c = kVocabulary[Pick(std::size(kVocabulary))]; *c; ++c) code.push_back(static_cast<char16_t>(*c));
      code.push_back(u' ');
    }
    Exercise(code);
  }
}

TEST_F(ParserFuzz, RandomCharacters) {
  const std::u16string kChars = u"abcXYZ019 \t\r\n\"'#&.,:()_+-*/\\^=<>[]$@\u00e9\u2028\xfeff";
  for (int round = 0; round < 1500; ++round) {
    std::u16string code;
    size_t count = Pick(80);
    for (size_t i = 0; i < count; ++i) {
      code.push_back(Pick(10) == 0 ? static_cast<char16_t>(Pick(0x10000)) : kChars[Pick(kChars.size())]);
    }
    Exercise(code);
  }
}

TEST_F(ParserFuzz, MutatedPrograms) {
  for (const char16_t* program : kCorpus) {
    control_.Reset();
    ASSERT_EQ(control_.AddCode(program), S_OK) << Narrow(control_.Error().description);
  }
  for (int round = 0; round < 3000; ++round) {
    std::u16string code = kCorpus[Pick(std::size(kCorpus))];
    size_t edits = 1 + Pick(4);
    for (size_t e = 0; e < edits && !code.empty(); ++e) {
      size_t at = Pick(code.size());
      size_t len = 1 + Pick(std::min<size_t>(12, code.size() - at));
      switch (Pick(4)) {
        case 0:
          code.erase(at, len);
          break;
        case 1:
          code.insert(Pick(code.size() + 1), code.substr(at, len));
          break;
        case 2:
          code[at] = kCorpus[0][Pick(60)];
          break;
        default: {
          const char* word = kVocabulary[Pick(std::size(kVocabulary))];
          code.insert(at, std::u16string(word, word + std::char_traits<char>::length(word)));
          break;
        }
      }
    }
    Exercise(code);
  }
}

}  // namespace
