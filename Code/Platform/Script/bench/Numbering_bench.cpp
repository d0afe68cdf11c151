// A revision-numbering script run 100,000 times, against the same computation written in C++.
#include <Com/VariantValue.h>
#include <Script/ScriptControl.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr const char16_t* kScript =
    u"Function IncreaseVersionNumber(v)\n"
    u"  Dim p, major, minor\n"
    u"  p = InStrRev(v, \".\")\n"
    u"  If p = 0 Then\n"
    u"    IncreaseVersionNumber = v & \".1\"\n"
    u"  Else\n"
    u"    major = Left(v, p - 1)\n"
    u"    minor = CLng(Mid(v, p + 1))\n"
    u"    IncreaseVersionNumber = major & \".\" & Right(\"00\" & (minor + 1), 2)\n"
    u"  End If\n"
    u"End Function\n";

std::u16string Native(std::u16string_view v) {
  size_t p = v.rfind(u'.');
  if (p == std::u16string_view::npos) return std::u16string(v) + u".1";
  long minor = 0;
  for (char16_t c : v.substr(p + 1)) minor = minor * 10 + (c - u'0');
  std::u16string digits;
  for (long n = minor + 1; n > 0; n /= 10) digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
  std::u16string padded = u"00" + digits;
  return std::u16string(v.substr(0, p)) + u"." + padded.substr(padded.size() - 2);
}

void ScriptNumbering(benchmark::State& state) {
  ScriptControl control;
  control.SetLocale(0x0409);
  if (FAILED(control.AddCode(kScript))) state.SkipWithError("the script does not compile");
  SAFEARRAY* args = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  VariantValue input(u"A.41");
  LONG index = 0;
  SafeArrayPutElement(args, &index, input.Ptr());
  VariantValue check;
  control.Run(u"IncreaseVersionNumber", args, check.Ptr());
  if (check.Type() != VT_BSTR || std::u16string(check.Get().bstrVal) != Native(u"A.41")) {
    state.SkipWithError("the script and the C++ disagree");
  }
  for (auto _ : state) {
    VariantValue result;
    if (FAILED(control.Run(u"IncreaseVersionNumber", args, result.Ptr()))) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(result.Get().bstrVal);
  }
  SafeArrayDestroy(args);
}
BENCHMARK(ScriptNumbering)->Iterations(100000);

void NativeNumbering(benchmark::State& state) {
  std::u16string input = u"A.41";
  for (auto _ : state) {
    std::u16string result = Native(input);
    benchmark::DoNotOptimize(result.data());
  }
}
BENCHMARK(NativeNumbering)->Iterations(100000);

}  // namespace

BENCHMARK_MAIN();
