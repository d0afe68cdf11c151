// Late binding through CvDispatchImpl and the standard dispatch: names to DISPIDs, argument order, named and
// DISPID_PROPERTYPUT arguments, defaults, optional arguments, conversions, by-reference arguments and each
// DISP_E_ failure.
#include <idl/CalcObject.h>

#include <Base/Utf.h>
#include <Com/TypeInfo.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// An argument as a table writes it; turned into a VARIANT (owning its BSTR) at call time.
struct Arg {
  VARTYPE vt;
  double num = 0;
  const char16_t* text = nullptr;
};

VARIANT MakeVariant(const Arg& a) {
  VARIANT v;
  VariantInit(&v);
  v.vt = a.vt;
  switch (a.vt) {
    case VT_BSTR: v.bstrVal = SysAllocString(a.text); break;
    case VT_R8: v.dblVal = a.num; break;
    case VT_I2: v.iVal = static_cast<SHORT>(a.num); break;
    case VT_ERROR: v.scode = static_cast<SCODE>(a.num); break;
    default: v.lVal = static_cast<LONG>(a.num); break;
  }
  return v;
}

std::string Text(const VARIANT& v) { return v.vt == VT_BSTR ? WideToUtf8(v.bstrVal ? v.bstrVal : u"") : "?"; }

// A standard dispatch over `info` with `calc` as the instance: its IDispatch (one reference for the caller), and
// in *inner its own IUnknown (one reference), or null when it could not be made.
IDispatch* StdDispatchOver(ICalc* calc, ITypeInfo* info, IUnknown** inner) {
  *inner = nullptr;
  IDispatch* disp = nullptr;
  EXPECT_EQ(S_OK, CreateStdDispatch(nullptr, calc, info, inner));
  if (*inner) {
    EXPECT_EQ(S_OK, (*inner)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)));
  }
  return disp;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calc_ = new CalcObject();
    VariantInit(&result_);
  }
  void TearDown() override {
    VariantClear(&result_);
    ClearException();
    calc_->Release();
  }

  DISPID Id(const char16_t* name) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(S_OK, calc_->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << WideToUtf8(name);
    return id;
  }

  // Positional arguments in declared order (they travel last first); named ones come first in rgvarg.
  HRESULT Invoke(DISPID id, WORD flags, std::vector<VARIANT> positional, std::vector<std::pair<DISPID, VARIANT>> named = {},
                 IDispatch* target = nullptr) {
    std::vector<VARIANT> rg;
    std::vector<DISPID> ids;
    for (auto& [dispid, v] : named) {
      rg.push_back(v);
      ids.push_back(dispid);
    }
    for (auto it = positional.rbegin(); it != positional.rend(); ++it) rg.push_back(*it);
    DISPPARAMS dp{rg.data(), ids.data(), static_cast<UINT>(rg.size()), static_cast<UINT>(ids.size())};
    VariantClear(&result_);
    ClearException();
    argErr_ = 12345;
    HRESULT hr = (target ? target : calc_)->Invoke(id, IID_NULL, 0, flags, &dp, &result_, &excep_, &argErr_);
    for (auto& v : rg) VariantClear(&v);
    return hr;
  }

  void ClearException() {
    SysFreeString(excep_.bstrSource);
    SysFreeString(excep_.bstrDescription);
    SysFreeString(excep_.bstrHelpFile);
    excep_ = EXCEPINFO{};
  }

  CalcObject* calc_ = nullptr;
  VARIANT result_;
  EXCEPINFO excep_{};
  UINT argErr_ = 0;
};

TEST_F(DispatchTest, CallsByNameWithDefaultsOptionalsAndConversions) {
  struct Case {
    const char* label;
    const char16_t* member;
    WORD flags;
    std::vector<Arg> args;
    VARTYPE vt;          // expected result type
    double number;       // for numeric results
    const char* text;    // for VT_BSTR results
  };
  const Case cases[] = {
      {"positional", u"Add", DISPATCH_METHOD, {{VT_I4, 3}, {VT_I4, 4}}, VT_I4, 7, nullptr},
      {"names ignore case", u"aDD", DISPATCH_METHOD, {{VT_I4, 1}, {VT_I4, 1}}, VT_I4, 2, nullptr},
      {"default value used", u"Add", DISPATCH_METHOD, {{VT_I4, 3}}, VT_I4, 13, nullptr},
      {"arguments converted", u"Add", DISPATCH_METHOD, {{VT_BSTR, 0, u"5"}, {VT_R8, 2.25}}, VT_I4, 7, nullptr},
      {"method and get combined", u"Add", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {{VT_I4, 1}, {VT_I4, 2}}, VT_I4,
       3, nullptr},
      {"optional VARIANT missing", u"Describe", DISPATCH_METHOD, {{VT_BSTR, 0, u"p"}}, VT_BSTR, 0, "p:missing"},
      {"optional VARIANT passed as is", u"Describe", DISPATCH_METHOD, {{VT_BSTR, 0, u"p"}, {VT_I2, 5}}, VT_BSTR, 0,
       "p:2"},
      {"explicitly missing optional", u"Describe", DISPATCH_METHOD,
       {{VT_BSTR, 0, u"p"}, {VT_ERROR, static_cast<double>(DISP_E_PARAMNOTFOUND)}}, VT_BSTR, 0, "p:missing"},
      {"enum argument and result", u"Paint", DISPATCH_METHOD, {{VT_I4, Red}}, VT_I4, Blue, nullptr},
      {"enum from text", u"Paint", DISPATCH_METHOD, {{VT_BSTR, 0, u"10"}}, VT_I4, Red, nullptr},
      {"default text", u"Greet", DISPATCH_METHOD, {}, VT_BSTR, 0, "hello world"},
      {"indexed property get", u"Item", DISPATCH_PROPERTYGET, {{VT_I4, 5}}, VT_I4, 25, nullptr},
      {"member without id", u"NoId", DISPATCH_METHOD, {}, VT_I4, 7, nullptr},
      // Every argument of its declared type: the compiler's direct path.
      {"text argument and result", u"Greet", DISPATCH_METHOD, {{VT_BSTR, 0, u"you"}}, VT_BSTR, 0, "hello you"},
      {"double and boolean", u"Scale", DISPATCH_METHOD, {{VT_R8, 2}, {VT_BOOL, 0}}, VT_R8, 0, nullptr},
      {"text property", u"Name", DISPATCH_PROPERTYGET, {}, VT_BSTR, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<VARIANT> args;
    for (const Arg& a : c.args) args.push_back(MakeVariant(a));
    ASSERT_EQ(S_OK, Invoke(Id(c.member), c.flags, args));
    ASSERT_EQ(c.vt, result_.vt);
    if (c.vt == VT_BSTR)
      EXPECT_EQ(c.text, Text(result_));
    else
      EXPECT_EQ(static_cast<LONG>(c.number), result_.lVal);
  }
}

TEST_F(DispatchTest, NamedArgumentsGoByParameterPosition) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"ADD"), const_cast<LPOLESTR>(u"B")};
  DISPID ids[2] = {};
  ASSERT_EQ(S_OK, calc_->GetIDsOfNames(IID_NULL, names, 2, 0, ids));
  EXPECT_EQ(2, ids[0]);
  EXPECT_EQ(1, ids[1]);
  ASSERT_EQ(S_OK, Invoke(ids[0], DISPATCH_METHOD, {MakeVariant({VT_I4, 1})}, {{ids[1], MakeVariant({VT_I4, 5})}}));
  EXPECT_EQ(6, result_.lVal);
}

TEST_F(DispatchTest, PropertiesPutWithDispidPropertyPut) {
  ASSERT_EQ(S_OK, Invoke(1, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, MakeVariant({VT_BSTR, 0, u"42"})}}));
  ASSERT_EQ(S_OK, Invoke(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}));
  EXPECT_EQ(VT_I4, result_.vt);
  EXPECT_EQ(42, result_.lVal);

  ASSERT_EQ(S_OK, Invoke(DISPID_VALUE, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, MakeVariant({VT_I4, 123})}}));
  ASSERT_EQ(S_OK, Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}));
  EXPECT_EQ("123", Text(result_));

  VARIANT self;
  self.vt = VT_DISPATCH;
  self.pdispVal = calc_;
  calc_->AddRef();
  ASSERT_EQ(S_OK, Invoke(Id(u"Peer"), DISPATCH_PROPERTYPUTREF, {}, {{DISPID_PROPERTYPUT, self}}));
  EXPECT_TRUE(calc_->peerSet());

  // Scale's [defaultvalue(-1)] VARIANT_BOOL rounds 1.5 * 42.
  ASSERT_EQ(S_OK, Invoke(Id(u"Scale"), DISPATCH_METHOD, {MakeVariant({VT_R8, 1.5})}));
  EXPECT_EQ(VT_R8, result_.vt);
  EXPECT_DOUBLE_EQ(63.0, result_.dblVal);
}

TEST_F(DispatchTest, ByReferenceArgumentsWriteBackToTheCaller) {
  LONG number = 3;
  BSTR text = SysAllocString(u"x");
  VARIANT n{}, t{};
  n.vt = VT_BYREF | VT_I4;
  n.plVal = &number;
  t.vt = VT_BYREF | VT_BSTR;
  t.pbstrVal = &text;
  ASSERT_EQ(S_OK, Invoke(Id(u"Swap"), DISPATCH_METHOD, {n, t}));
  EXPECT_EQ(6, number);
  EXPECT_EQ("<x>", WideToUtf8(text));
  SysFreeString(text);

  // A by-reference VARIANT holding another type is converted in place to the declared type.
  VARIANT inner = MakeVariant({VT_I2, 4});
  VARIANT innerText = MakeVariant({VT_BSTR, 0, u"y"});
  VARIANT ref{}, refText{};
  ref.vt = VT_BYREF | VT_VARIANT;
  ref.pvarVal = &inner;
  refText.vt = VT_BYREF | VT_VARIANT;
  refText.pvarVal = &innerText;
  ASSERT_EQ(S_OK, Invoke(Id(u"Swap"), DISPATCH_METHOD, {ref, refText}));
  EXPECT_EQ(VT_I4, inner.vt);
  EXPECT_EQ(8, inner.lVal);
  EXPECT_EQ("<y>", Text(innerText));
  VariantClear(&innerText);
}

TEST_F(DispatchTest, InterfaceResultsComeBackAsDispatch) {
  ASSERT_EQ(S_OK, Invoke(Id(u"Child"), DISPATCH_METHOD, {}));
  ASSERT_EQ(VT_DISPATCH, result_.vt);
  ASSERT_NE(nullptr, result_.pdispVal);
  IDispatch* child = result_.pdispVal;
  child->AddRef();
  ASSERT_EQ(S_OK, Invoke(2, DISPATCH_METHOD, {MakeVariant({VT_I4, 2}), MakeVariant({VT_I4, 2})}, {}, child));
  EXPECT_EQ(4, result_.lVal);
  child->Release();
}

TEST_F(DispatchTest, FailuresReportTheRightCode) {
  struct Case {
    const char* label;
    DISPID id;
    WORD flags;
    std::vector<Arg> args;
    std::vector<std::pair<DISPID, Arg>> named;
    HRESULT hr;
    UINT argErr;  // 12345: not set
  };
  const Case cases[] = {
      {"unknown member", 999, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND, 12345},
      {"put on a method", 2, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, {VT_I4, 1}}}, DISP_E_MEMBERNOTFOUND,
       12345},
      {"put on a read-only property", 9, DISPATCH_PROPERTYPUT, {{VT_I4, 1}}, {{DISPID_PROPERTYPUT, {VT_I4, 1}}},
       DISP_E_MEMBERNOTFOUND, 12345},
      {"putref where only put exists", 1, DISPATCH_PROPERTYPUTREF, {}, {{DISPID_PROPERTYPUT, {VT_I4, 1}}},
       DISP_E_MEMBERNOTFOUND, 12345},
      {"too many arguments", 2, DISPATCH_METHOD, {{VT_I4, 1}, {VT_I4, 2}, {VT_I4, 3}}, {}, DISP_E_BADPARAMCOUNT,
       12345},
      {"required argument missing", 2, DISPATCH_METHOD, {}, {}, DISP_E_PARAMNOTOPTIONAL, 12345},
      {"first argument does not convert", 2, DISPATCH_METHOD, {{VT_BSTR, 0, u"abc"}, {VT_I4, 1}}, {},
       DISP_E_TYPEMISMATCH, 1},
      {"second argument does not convert", 2, DISPATCH_METHOD, {{VT_I4, 1}, {VT_BSTR, 0, u"abc"}}, {},
       DISP_E_TYPEMISMATCH, 0},
      {"named argument of no parameter", 2, DISPATCH_METHOD, {{VT_I4, 1}}, {{7, {VT_I4, 1}}}, DISP_E_PARAMNOTFOUND,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<VARIANT> args;
    for (const Arg& a : c.args) args.push_back(MakeVariant(a));
    std::vector<std::pair<DISPID, VARIANT>> named;
    for (const auto& [id, a] : c.named) named.emplace_back(id, MakeVariant(a));
    EXPECT_EQ(c.hr, Invoke(c.id, c.flags, args, named));
    EXPECT_EQ(c.argErr, argErr_);
  }
}

TEST_F(DispatchTest, ByReferenceOfAnotherTypeIsAMismatch) {
  SHORT small = 1;
  BSTR text = nullptr;
  VARIANT n{}, t{};
  n.vt = VT_BYREF | VT_I2;
  n.piVal = &small;
  t.vt = VT_BYREF | VT_BSTR;
  t.pbstrVal = &text;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, Invoke(Id(u"Swap"), DISPATCH_METHOD, {n, t}));
  EXPECT_EQ(1u, argErr_);
  EXPECT_EQ(1, small);
}

TEST_F(DispatchTest, FailedMethodBecomesAnExceptionWithTheErrorObject) {
  const HRESULT failure = CV_HR(0x80040201);
  ASSERT_EQ(DISP_E_EXCEPTION, Invoke(Id(u"Fail"), DISPATCH_METHOD, {MakeVariant({VT_I4, static_cast<double>(failure)})}));
  EXPECT_EQ(failure, excep_.scode);
  EXPECT_EQ("Calc", WideToUtf8(excep_.bstrSource ? excep_.bstrSource : u""));
  EXPECT_EQ("failure requested", WideToUtf8(excep_.bstrDescription ? excep_.bstrDescription : u""));
  IErrorInfo* left = nullptr;
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &left));  // the texts moved into the EXCEPINFO
}

TEST_F(DispatchTest, UnknownNamesGiveMinusOne) {
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Nope")};
  DISPID id = 0;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, calc_->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id));
  EXPECT_EQ(DISPID_UNKNOWN, id);

  LPOLESTR badParam[] = {const_cast<LPOLESTR>(u"Add"), const_cast<LPOLESTR>(u"zz"), const_cast<LPOLESTR>(u"a")};
  DISPID ids[3] = {};
  EXPECT_EQ(DISP_E_UNKNOWNNAME, calc_->GetIDsOfNames(IID_NULL, badParam, 3, 0, ids));
  EXPECT_EQ(2, ids[0]);
  EXPECT_EQ(DISPID_UNKNOWN, ids[1]);
  EXPECT_EQ(0, ids[2]);

  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, calc_->GetIDsOfNames(IID_ICalc, unknown, 1, 0, &id));
}

TEST(DispatchWithoutTypeInfo, AnswersNotImplemented) {
  CalcObject* bare = new CalcObject(false);
  UINT count = 9;
  EXPECT_EQ(S_OK, bare->GetTypeInfoCount(&count));
  EXPECT_EQ(0u, count);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(E_NOTIMPL, bare->GetTypeInfo(0, 0, &info));
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Add")};
  DISPID id = 0;
  EXPECT_EQ(E_NOTIMPL, bare->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  DISPPARAMS none{};
  EXPECT_EQ(E_NOTIMPL, bare->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
  EXPECT_EQ(E_NOTIMPL, DispGetIDsOfNames(nullptr, names, 1, &id));
  EXPECT_EQ(E_NOTIMPL, DispInvoke(bare, nullptr, 2, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
  bare->Release();
}

TEST(StandardDispatch, ForwardsToTheTypeInfo) {
  CalcObject* calc = new CalcObject(false);  // the standard dispatch supplies the late binding
  ITypeInfo* info = nullptr;
  ASSERT_EQ(S_OK, CvGetTypeInfoOfTable(CvTypeLib_DispTestLib(), IID_ICalc, &info));
  IUnknown* inner = nullptr;
  ASSERT_EQ(S_OK, CreateStdDispatch(nullptr, static_cast<ICalc*>(calc), info, &inner));
  info->Release();
  IDispatch* disp = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)));

  LPOLESTR names[] = {const_cast<LPOLESTR>(u"add")};
  DISPID id = 0;
  ASSERT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  VARIANT args[2] = {};
  args[0].vt = args[1].vt = VT_I4;
  args[0].lVal = 20;
  args[1].lVal = 22;
  DISPPARAMS dp{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(S_OK, disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr));
  EXPECT_EQ(42, result.lVal);
  UINT count = 0;
  EXPECT_EQ(S_OK, disp->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);

  disp->Release();
  EXPECT_EQ(0u, inner->Release());
  calc->Release();
}

// Late binding passes the [retval] and the other [out] parameters to the vtable method whichever way it goes:
// the object's own IDispatch, or the standard dispatch over either face of the dual interface (the dispatch face
// describes the retval as the return value, the vtable face as a parameter).
TEST_F(DispatchTest, RetvalAndOutParametersReachTheMethodThroughEveryFace) {
  ITypeInfo* dispatchFace = nullptr;
  ASSERT_EQ(S_OK, CvGetTypeInfoOfTable(CvTypeLib_DispTestLib(), IID_ICalc, &dispatchFace));
  HREFTYPE href = 0;
  ASSERT_EQ(S_OK, dispatchFace->GetRefTypeOfImplType(static_cast<UINT>(-1), &href));
  ITypeInfo* vtableFace = nullptr;
  ASSERT_EQ(S_OK, dispatchFace->GetRefTypeInfo(href, &vtableFace));
  struct Target {
    const char* label;
    ITypeInfo* info;  // null: the object's own IDispatch
  };
  const Target targets[] = {{"own IDispatch", nullptr}, {"standard dispatch, dispatch face", dispatchFace},
                            {"standard dispatch, vtable face", vtableFace}};
  for (const Target& t : targets) {
    SCOPED_TRACE(t.label);
    IUnknown* inner = nullptr;
    IDispatch* disp = t.info ? StdDispatchOver(calc_, t.info, &inner) : calc_;
    ASSERT_NE(nullptr, disp);
    LONG remainder = -1;
    VARIANT r{};
    r.vt = VT_BYREF | VT_I4;
    r.plVal = &remainder;
    ASSERT_EQ(S_OK, Invoke(12, DISPATCH_METHOD, {MakeVariant({VT_I4, 17}), MakeVariant({VT_I4, 5}), r}, {}, disp));
    EXPECT_EQ(VT_I4, result_.vt);
    EXPECT_EQ(3, result_.lVal);
    EXPECT_EQ(2, remainder);

    LONG high = -1, low = -1;
    VARIANT h{}, l{};
    h.vt = l.vt = VT_BYREF | VT_I4;
    h.plVal = &high;
    l.plVal = &low;
    ASSERT_EQ(S_OK, Invoke(13, DISPATCH_METHOD, {MakeVariant({VT_I4, 1234}), h, l}, {}, disp));
    EXPECT_EQ(VT_EMPTY, result_.vt);
    EXPECT_EQ(12, high);
    EXPECT_EQ(34, low);

    ASSERT_EQ(S_OK, Invoke(1, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, MakeVariant({VT_I4, 9})}}, disp));
    ASSERT_EQ(S_OK, Invoke(1, DISPATCH_PROPERTYGET, {}, {}, disp));
    EXPECT_EQ(VT_I4, result_.vt);
    EXPECT_EQ(9, result_.lVal);
    if (inner) {
      disp->Release();
      EXPECT_EQ(0u, inner->Release());
    }
  }
  vtableFace->Release();
  dispatchFace->Release();
}

// Late binding through a derived interface of the same library finds its base's members by member id, each
// invoke kind to its own function, and nothing for ids that neither declares.
TEST_F(DispatchTest, DerivedInterfaceReachesItsBaseMembers) {
  ITypeInfo* ex = nullptr;
  ASSERT_EQ(S_OK, CvGetTypeInfoOfTable(CvTypeLib_DispTestLib(), IID_ICalcEx, &ex));
  // CalcObject implements ICalc, whose slots ICalcEx begins with, so only inherited members may be called.
  IUnknown* inner = nullptr;
  IDispatch* disp = StdDispatchOver(calc_, ex, &inner);
  ex->Release();
  ASSERT_NE(nullptr, disp);

  ASSERT_EQ(S_OK, Invoke(1, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, MakeVariant({VT_I4, 5})}}, disp));
  ASSERT_EQ(S_OK, Invoke(1, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, {}, disp));
  EXPECT_EQ(5, result_.lVal);
  ASSERT_EQ(S_OK, Invoke(DISPID_VALUE, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, MakeVariant({VT_I4, 7})}},
                         disp));
  ASSERT_EQ(S_OK, Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, {}, disp));
  EXPECT_EQ("7", Text(result_));
  ASSERT_EQ(S_OK, Invoke(2, DISPATCH_METHOD, {MakeVariant({VT_I4, 2}), MakeVariant({VT_I4, 3})}, {}, disp));
  EXPECT_EQ(5, result_.lVal);
  ASSERT_EQ(S_OK, Invoke(0x6002000E, DISPATCH_METHOD, {}, {}, disp));  // NoId's assigned member id
  EXPECT_EQ(7, result_.lVal);
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Invoke(2, DISPATCH_PROPERTYPUT, {}, {{DISPID_PROPERTYPUT, MakeVariant({VT_I4, 1})}},
                                          disp));
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Invoke(999, DISPATCH_METHOD, {}, {}, disp));
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Invoke(9, DISPATCH_METHOD | DISPATCH_PROPERTYPUTREF, {}, {}, disp));
  disp->Release();
  EXPECT_EQ(0u, inner->Release());
}

// A custom (not dispatch) interface is still callable through ITypeInfo::Invoke when its types allow it.
class Plain final : public IPlain {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Move(Point, Point*) override { return S_OK; }
  HRESULT Get(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT Fill(ULONG, LONG*, ULONG* got) override {
    *got = 0;
    return S_OK;
  }
  ULONG Count() override { return 3; }
};

TEST(TypeInfoInvoke, ReturnsNonHresultValuesAndRefusesWhatItCannotPass) {
  Plain plain;
  ITypeInfo* info = nullptr;
  ASSERT_EQ(S_OK, CvGetTypeInfoOfTable(CvTypeLib_DispTestLib(), IID_IPlain, &info));
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"count"), const_cast<LPOLESTR>(u"Move")};
  MEMBERID count = 0, move = 0;
  ASSERT_EQ(S_OK, info->GetIDsOfNames(&names[0], 1, &count));
  ASSERT_EQ(S_OK, info->GetIDsOfNames(&names[1], 1, &move));
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(S_OK, info->Invoke(static_cast<IPlain*>(&plain), count, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
  EXPECT_EQ(VT_UI4, result.vt);
  EXPECT_EQ(3u, result.ulVal);
  // Move takes a structure by value, which no VARIANT carries.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
            info->Invoke(static_cast<IPlain*>(&plain), move, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
  info->Release();
}

}  // namespace
