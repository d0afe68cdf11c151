#include <Com/OleAuto.h>
#include <Com/ValueOrder.h>
#include <Com/StdInterfaces.h>
#include <Base/WideString.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::u16string Text(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : u""; }

// A counted object answering IUnknown and, when dispatchable, IDispatch whose default member (DISPID_VALUE
// property get) returns the I4 `value`.
class CountedObject : public IDispatch {
 public:
  explicit CountedObject(bool dispatchable) : dispatchable_(dispatchable) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (riid != IID_IUnknown && !(dispatchable_ && riid == IID_IDispatch)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = value;
    return S_OK;
  }
  ULONG refs = 1;
  LONG value = 42;

 private:
  bool dispatchable_;
};

VARIANT Holding(VARTYPE vt, IUnknown* p) {
  VARIANT v;
  v.vt = vt;
  v.punkVal = p;
  p->AddRef();
  return v;
}

}  // namespace

TEST(Variant, ClearFreesOwnedValuesOnly) {
  CountedObject object(true);
  VARIANT v = Holding(VT_UNKNOWN, &object);
  EXPECT_EQ(object.refs, 2u);
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(object.refs, 1u);

  IUnknown* p = &object;
  v.vt = VT_UNKNOWN | VT_BYREF;
  v.ppunkVal = &p;
  ASSERT_EQ(VariantClear(&v), S_OK);  // nothing released through a reference
  EXPECT_EQ(object.refs, 1u);

  struct Case {
    VARTYPE vt;
    HRESULT hr;
  } cases[] = {{VT_EMPTY, S_OK},         {VT_I4, S_OK},
               {VT_VARIANT, DISP_E_BADVARTYPE}, {0x7F, DISP_E_BADVARTYPE},
               {VT_NULL | VT_BYREF, DISP_E_BADVARTYPE}, {VT_I4 | VT_VECTOR, DISP_E_BADVARTYPE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vt);
    v.vt = c.vt;
    EXPECT_EQ(VariantClear(&v), c.hr);
    EXPECT_EQ(v.vt, c.hr == S_OK ? VARTYPE(VT_EMPTY) : c.vt);
  }

  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreateVector(VT_I4, 0, 1);
  SafeArrayLock(v.parray);
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  SafeArrayUnlock(v.parray);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, CopyIsDeepAndCopyIndDereferences) {
  VARIANT s, copy;
  s.vt = VT_BSTR;
  s.bstrVal = SysAllocString(u"text");
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &s), S_OK);
  EXPECT_NE(copy.bstrVal, s.bstrVal);
  EXPECT_EQ(Text(copy.bstrVal), u"text");

  VARIANT ref;
  ref.vt = VT_BSTR | VT_BYREF;
  ref.pbstrVal = &s.bstrVal;
  ASSERT_EQ(VariantCopy(&copy, &ref), S_OK);  // a reference is copied as a reference
  EXPECT_EQ(copy.vt, VT_BSTR | VT_BYREF);
  EXPECT_EQ(copy.pbstrVal, &s.bstrVal);
  ASSERT_EQ(VariantCopyInd(&copy, &ref), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, s.bstrVal);
  EXPECT_EQ(Text(copy.bstrVal), u"text");

  VARIANT inner = s, outer;
  outer.vt = VT_VARIANT | VT_BYREF;
  outer.pvarVal = &inner;
  ASSERT_EQ(VariantCopyInd(&copy, &outer), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_EQ(Text(copy.bstrVal), u"text");

  CountedObject object(true);
  VARIANT obj = Holding(VT_DISPATCH, &object);
  ASSERT_EQ(VariantCopy(&copy, &obj), S_OK);
  EXPECT_EQ(object.refs, 3u);
  VariantClear(&copy);
  VariantClear(&obj);
  EXPECT_EQ(object.refs, 1u);
  VariantClear(&s);
}

TEST(Variant, ObjectConversions) {
  CountedObject dispatchable(true), plain(false);
  struct Case {
    CountedObject* object;
    VARTYPE from, to;
    HRESULT hr;
  } cases[] = {
      {&dispatchable, VT_DISPATCH, VT_UNKNOWN, S_OK},
      {&dispatchable, VT_UNKNOWN, VT_DISPATCH, S_OK},
      {&plain, VT_UNKNOWN, VT_DISPATCH, DISP_E_TYPEMISMATCH},
      {&dispatchable, VT_DISPATCH, VT_I4, S_OK},  // default member
      {&dispatchable, VT_DISPATCH, VT_BSTR, S_OK},
      {&dispatchable, VT_UNKNOWN, VT_I4, DISP_E_TYPEMISMATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    VARIANT src = Holding(c.from, c.object), dest;
    VariantInit(&dest);
    EXPECT_EQ(VariantChangeType(&dest, &src, 0, c.to), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(dest.vt, c.to);
      if (c.to == VT_I4) {
        EXPECT_EQ(dest.lVal, 42);
      } else if (c.to == VT_BSTR) {
        EXPECT_EQ(Text(dest.bstrVal), u"42");
      } else {
        EXPECT_EQ(c.object->refs, 3u);
      }
    }
    VariantClear(&dest);
    VariantClear(&src);
    EXPECT_EQ(c.object->refs, 1u);
  }
  VARIANT none, dest;
  none.vt = VT_DISPATCH;
  none.pdispVal = nullptr;
  VariantInit(&dest);
  ASSERT_EQ(VariantChangeType(&dest, &none, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(dest.vt, VT_UNKNOWN);
  EXPECT_EQ(dest.punkVal, nullptr);
  VARIANT obj = Holding(VT_DISPATCH, &dispatchable);
  EXPECT_EQ(VariantChangeType(&dest, &obj, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  VariantClear(&obj);
}

TEST(Variant, ArrayElementsHoldReferences) {
  CountedObject object(true);
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
  LONG i = 1;
  ASSERT_EQ(SafeArrayPutElement(psa, &i, static_cast<IUnknown*>(&object)), S_OK);
  EXPECT_EQ(object.refs, 2u);
  IUnknown* got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
  EXPECT_EQ(object.refs, 3u);
  got->Release();
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  EXPECT_EQ(object.refs, 3u);
  SafeArrayDestroy(copy);
  SafeArrayDestroy(psa);
  EXPECT_EQ(object.refs, 1u);
}

TEST(VarCmp, OrdersNumbersTextsAndNull) {
  auto num = [](VARTYPE vt, double x) {
    VARIANT v;
    VariantInit(&v);
    VARIANT r8;
    r8.vt = VT_R8;
    r8.dblVal = x;
    EXPECT_EQ(VariantChangeType(&v, &r8, 0, vt), S_OK);
    return v;
  };
  auto str = [](const char16_t* s) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
  };
  VARIANT empty, null;
  VariantInit(&empty);
  null.vt = VT_NULL;
  struct Case {
    VARIANT left, right;
    ULONG flags;
    HRESULT result;
  } cases[] = {
      {num(VT_I4, 1), num(VT_I4, 2), 0, VARCMP_LT},
      {num(VT_I4, 2), num(VT_R8, 2), 0, VARCMP_EQ},
      {num(VT_R8, 2.5), num(VT_CY, 2.5), 0, VARCMP_EQ},
      {num(VT_DECIMAL, -0.5), num(VT_I2, 0), 0, VARCMP_LT},
      {num(VT_CY, 1.0001), num(VT_DECIMAL, 1.0002), 0, VARCMP_LT},
      {num(VT_DATE, 2), num(VT_R8, 1.5), 0, VARCMP_GT},
      {num(VT_BOOL, 1), num(VT_I4, -1), 0, VARCMP_EQ},
      {empty, num(VT_I4, 0), 0, VARCMP_EQ},
      {empty, str(u""), 0, VARCMP_EQ},
      {str(u"apple"), str(u"Banana"), 0, VARCMP_LT},
      {str(u"abc"), str(u"ABC"), NORM_IGNORECASE, VARCMP_EQ},
      {str(u"abc"), str(u"ABC"), 0, VARCMP_LT},
      {num(VT_I4, 5), str(u"1"), 0, VARCMP_LT},
      {str(u"1"), num(VT_I4, 5), 0, VARCMP_GT},
      {null, num(VT_I4, 1), 0, VARCMP_NULL},
      {str(u"a"), null, 0, VARCMP_NULL},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left.vt << " vs " << c.right.vt);
    EXPECT_EQ(VarCmp(&c.left, &c.right, 0x0409, c.flags), c.result);
    VariantClear(&c.left);
    VariantClear(&c.right);
  }
  LONGLONG big = (1ll << 53) + 1;
  VARIANT a, b, ref;
  a.vt = b.vt = VT_I8;
  a.llVal = big;
  b.llVal = big - 1;
  ref.vt = VT_I8 | VT_BYREF;
  ref.pllVal = &big;
  EXPECT_EQ(VarCmp(&a, &b, LOCALE_USER_DEFAULT, 0), VARCMP_GT);  // exact, not through doubles
  EXPECT_EQ(VarCmp(&ref, &a, LOCALE_USER_DEFAULT, 0), DISP_E_BADVARTYPE);  // references are not compared
}

// Both operands' types are checked before either value is read, so a refused type on one side wins over a
// bad pointer on the other; VT_RESERVED is ignored; a valid type VarCmp cannot order is a type mismatch and a
// type no VARIANT may carry a bad variant type.
TEST(VarCmp, ValidatesBothTypesBeforeReadingEitherValue) {
  auto* unreadable = reinterpret_cast<void*>(uintptr_t(8));
  auto make = [](VARTYPE vt, void* p) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.byref = p;
    return v;
  };
  VARIANT byrefInner = make(VT_I4 | VT_BYREF, unreadable);
  VARIANT five = make(VT_I4, nullptr);
  five.lVal = 5;
  struct Case {
    VARIANT left, right;
    HRESULT result;
  } cases[] = {
      {make(VT_I4 | VT_BYREF, unreadable), make(15, nullptr), DISP_E_BADVARTYPE},
      {make(VT_BSTR, unreadable), make(VT_DISPATCH, nullptr), DISP_E_TYPEMISMATCH},
      {make(VT_ERROR, nullptr), make(VT_BSTR | VT_BYREF, unreadable), DISP_E_BADVARTYPE},
      {make(VT_I4 | VT_BYREF, nullptr), make(VT_VECTOR | VT_I4, nullptr), DISP_E_BADVARTYPE},
      {make(VT_EMPTY | VT_BYREF, unreadable), five, DISP_E_BADVARTYPE},
      {make(VT_ARRAY | VT_I4 | VT_BYREF, nullptr), five, DISP_E_BADVARTYPE},
      {make(VT_ARRAY | VT_I4, nullptr), five, DISP_E_TYPEMISMATCH},
      {make(VT_VARIANT, nullptr), five, DISP_E_BADVARTYPE},
      {make(VT_VARIANT | VT_BYREF, &byrefInner), five, DISP_E_BADVARTYPE},
      {make(VT_VARIANT | VT_BYREF, &five), five, DISP_E_BADVARTYPE},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.left.vt << " vs " << c.right.vt);
    EXPECT_EQ(VarCmp(&c.left, &c.right, 0x0409, 0), c.result);
  }
}

// I1, UI2, UI4, UI8 and UINT are refused as operands, on either side and against one another, whatever their
// values, and INT on the right; UI1, I2, I4, I8 and INT on the left are ordered by value.
TEST(VarCmp, RefusesTheIntegerTypesThePlatformDoesNotOrder) {
  auto of = [](VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.ullVal = 1;
    return v;
  };
  struct Case {
    VARTYPE left, right;
    HRESULT result;
  } cases[] = {
      {VT_I1, VT_I4, DISP_E_TYPEMISMATCH},   {VT_I4, VT_UI2, DISP_E_TYPEMISMATCH},
      {VT_UI4, VT_UI4, DISP_E_TYPEMISMATCH}, {VT_UI8, VT_R8, DISP_E_TYPEMISMATCH},
      {VT_UINT, VT_INT, DISP_E_TYPEMISMATCH}, {VT_BSTR, VT_UI4, DISP_E_TYPEMISMATCH},
      {VT_UI1, VT_I2, VARCMP_EQ},            {VT_I8, VT_INT, DISP_E_TYPEMISMATCH},
      {VT_INT, VT_I4, VARCMP_EQ},            {VT_INT, VT_INT, DISP_E_TYPEMISMATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " vs " << c.right);
    VARIANT left = of(c.left), right = of(c.right);
    if (c.left == VT_BSTR) left.bstrVal = nullptr;
    EXPECT_EQ(c.result, VarCmp(&left, &right, 0x0409, 0));
  }
}

// The system's own ordering takes the integer types VarCmp refuses by value, against each other and against
// other numbers, texts and VT_NULL as VarCmp orders any number; other operands get VarCmp's own answer.
TEST(CvCompareValues, OrdersTheIntegerTypesVarCmpRefusesByValue) {
  auto integer = [](VARTYPE vt, ULONGLONG bits) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.ullVal = bits;
    return v;
  };
  VARIANT null, text;
  VariantInit(&null);
  null.vt = VT_NULL;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"1");
  struct Case {
    VARIANT left, right;
    HRESULT result;
  } cases[] = {
      {integer(VT_UI4, 3), integer(VT_UI4, 5), VARCMP_LT},
      {integer(VT_I1, 0xFF), integer(VT_UI8, 0), VARCMP_LT},  // I1 -1
      {integer(VT_UI8, ~0ull), integer(VT_I8, 0x7FFFFFFFFFFFFFFFull), VARCMP_GT},
      {integer(VT_UINT, 7), integer(VT_I4, 7), VARCMP_EQ},
      {integer(VT_UI2, 0xFFFF), integer(VT_I2, 0xFFFF), VARCMP_GT},  // 65535 against -1
      {integer(VT_UI4, 1), text, VARCMP_LT},
      {null, integer(VT_UI4, 1), VARCMP_NULL},
      {integer(VT_I4, 2), integer(VT_I4, 1), VARCMP_GT},
      {integer(VT_I8, 2), integer(VT_INT, 3), VARCMP_LT},  // INT on the right too
      {integer(VT_DISPATCH, 0), integer(VT_UI4, 1), DISP_E_TYPEMISMATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left.vt << " vs " << c.right.vt);
    EXPECT_EQ(c.result, CvCompareValues(c.left, c.right, 0x0409, 0));
  }
  SysFreeString(text.bstrVal);
}

// An operand by reference is refused before anything is read through it, whatever it points at: pointers that
// are no BSTR pointers, valid references, and a reference beside a plain value on either side.
TEST(VarCmp, ReferencesAreRefusedUnread) {
  auto ref = [](VARTYPE vt, void* p) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt | VT_BYREF;
    v.byref = p;
    return v;
  };
  auto* bogus = reinterpret_cast<void*>(uintptr_t(0x10));
  auto* other = reinterpret_cast<void*>(uintptr_t(0x20));
  BSTR text = SysAllocString(u"text");
  LONG number = 5;
  VARIANT plain;
  VariantInit(&plain);
  plain.vt = VT_I4;
  plain.lVal = 5;
  struct Case {
    VARIANT left, right;
  } cases[] = {
      {ref(VT_BSTR, bogus), ref(VT_BSTR, other)},
      {ref(VT_BSTR, &text), ref(VT_BSTR, &text)},
      {ref(VT_I4, &number), plain},
      {plain, ref(VT_I4, &number)},
      {ref(VT_BSTR | VT_RESERVED, bogus), plain},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.left.vt << " vs " << c.right.vt);
    EXPECT_EQ(VarCmp(&c.left, &c.right, 0x0409, 0), DISP_E_BADVARTYPE);
  }
  SysFreeString(text);
}

TEST(VarCmp, ReservedBitFloatPrecisionAndEmptyText) {
  auto num = [](VARTYPE vt, double x) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    if (vt == VT_R4) v.fltVal = float(x);
    else if (vt == VT_R8) v.dblVal = x;
    else v.iVal = SHORT(x);
    return v;
  };
  auto str = [](const OLECHAR* s, UINT length) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(s, length);
    return v;
  };
  struct Case {
    VARIANT left, right;
    HRESULT result;
  } cases[] = {
      {num(VT_I2 | VT_RESERVED, 2), num(VT_I2, 2), VARCMP_EQ},
      {num(VT_I2, 1), num(VT_I2 | VT_RESERVED, 2), VARCMP_LT},
      {num(VT_R4, 1), num(VT_R8, 1 + 1e-8), VARCMP_EQ},  // the double at the float's precision
      {num(VT_R8, 1 - 1e-8), num(VT_R4, 1), VARCMP_EQ},
      {num(VT_R4, 1), num(VT_R8, 1.001), VARCMP_LT},
      {num(VT_R8, 1e-8), num(VT_R8, 0), VARCMP_GT},  // two doubles keep their own precision
      {str(u"\0", 1), str(u"", 0), VARCMP_GT},  // a character collation ignores still makes a longer text
      {str(u"", 0), str(u"\0", 1), VARCMP_LT},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.left.vt << " vs " << c.right.vt);
    EXPECT_EQ(VarCmp(&c.left, &c.right, 0x0409, 0), c.result);
    if (c.left.vt == VT_BSTR) {
      EXPECT_EQ(VarBstrCmp(c.left.bstrVal, c.right.bstrVal, 0x0409, 0), c.result);
    }
    VariantClear(&c.left);
    VariantClear(&c.right);
  }
}
