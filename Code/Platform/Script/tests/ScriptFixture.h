// A script control in the US locale (conversions between text and numbers do not depend on the machine), with
// helpers that show a result as its type name and its text.
#pragma once

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Script/ScriptControl.h>

#include <gtest/gtest.h>

#include <string>

class ScriptFixture : public ::testing::Test {
 protected:
  ScriptFixture() { control_.SetLocale(0x0409); }

  // "TypeName:text" of the expression's value, or "error N" when it fails.
  std::string Eval(const std::u16string& expression) {
    VariantValue result;
    HRESULT hr = control_.Eval(expression, result.Ptr());
    if (FAILED(hr)) return "error " + std::to_string(control_.Error().number);
    return Show(result.Get());
  }

  // The result of calling the Function with no arguments, shown as Eval shows it.
  std::string Run(const std::u16string& name) {
    VariantValue result;
    HRESULT hr = control_.Run(name, nullptr, result.Ptr());
    if (FAILED(hr)) return "error " + std::to_string(control_.Error().number);
    return Show(result.Get());
  }

  static std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }

  static std::string Show(const VARIANT& v) {
    static const std::pair<VARTYPE, const char*> kNames[] = {
        {VT_EMPTY, "Empty"}, {VT_NULL, "Null"}, {VT_I2, "Integer"}, {VT_I4, "Long"}, {VT_R4, "Single"},
        {VT_R8, "Double"}, {VT_CY, "Currency"}, {VT_DATE, "Date"}, {VT_BSTR, "String"}, {VT_BOOL, "Boolean"},
        {VT_UI1, "Byte"}, {VT_DISPATCH, "Object"}};
    std::string name = "vt" + std::to_string(v.vt);
    for (const auto& [vt, n] : kNames) {
      if (vt == v.vt) name = n;
    }
    if (v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_DISPATCH) return name;
    VariantValue text;
    if (FAILED(VariantChangeTypeEx(text.Ptr(), &v, 0x0409, VARIANT_ALPHABOOL, VT_BSTR))) return name + ":?";
    return name + ":" + Narrow(std::u16string(text.Get().bstrVal, SysStringLen(text.Get().bstrVal)));
  }

  ScriptControl control_;
};
