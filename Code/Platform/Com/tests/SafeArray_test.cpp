#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A 3 x 2 VT_I4 array: dimension 1 is 1..3, dimension 2 is 10..11; element (i, j) holds 100 * i + j.
struct SafeArrayGrid : ::testing::Test {
  void SetUp() override {
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 10}};
    psa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(psa, nullptr);
    for (LONG j = 10; j <= 11; ++j)
      for (LONG i = 1; i <= 3; ++i) {
        LONG idx[2] = {i, j}, value = 100 * i + j;
        ASSERT_EQ(SafeArrayPutElement(psa, idx, &value), S_OK);
      }
  }
  void TearDown() override { EXPECT_EQ(SafeArrayDestroy(psa), S_OK); }
  LONG At(LONG i, LONG j) {
    LONG idx[2] = {i, j}, value = -1;
    EXPECT_EQ(SafeArrayGetElement(psa, idx, &value), S_OK);
    return value;
  }
  SAFEARRAY* psa = nullptr;
};

std::u16string Text(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : u""; }

}  // namespace

TEST_F(SafeArrayGrid, BoundsFollowDimensionNumbers) {
  struct Case {
    UINT dim;
    HRESULT hr;
    LONG lower, upper;
  } cases[] = {{1, S_OK, 1, 3}, {2, S_OK, 10, 11}, {0, DISP_E_BADINDEX, 0, 0}, {3, DISP_E_BADINDEX, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dim);
    LONG lower = 0, upper = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, c.dim, &lower), c.hr);
    EXPECT_EQ(SafeArrayGetUBound(psa, c.dim, &upper), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(lower, c.lower);
      EXPECT_EQ(upper, c.upper);
    }
  }
  EXPECT_EQ(SafeArrayGetDim(psa), 2u);
  EXPECT_EQ(psa->rgsabound[0].lLbound, 10);  // the descriptor holds the last dimension first
  EXPECT_EQ(psa->rgsabound[1].lLbound, 1);
}

TEST_F(SafeArrayGrid, DimensionOneVariesFastest) {
  const LONG* data = static_cast<const LONG*>(psa->pvData);
  const LONG expected[] = {110, 210, 310, 111, 211, 311};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(data[k], expected[k]) << k;
  LONG idx[2] = {2, 11};
  void* p = nullptr;
  ASSERT_EQ(SafeArrayPtrOfIndex(psa, idx, &p), S_OK);
  EXPECT_EQ(p, data + 4);
  LONG outside[][2] = {{0, 10}, {4, 10}, {1, 9}, {1, 12}};
  for (auto& o : outside) EXPECT_EQ(SafeArrayPtrOfIndex(psa, o, &p), DISP_E_BADINDEX);
}

TEST_F(SafeArrayGrid, RedimChangesTheLastDimensionInPlace) {
  SAFEARRAYBOUND grown{3, 5};
  ASSERT_EQ(SafeArrayRedim(psa, &grown), S_OK);
  LONG lower = 0, upper = 0;
  SafeArrayGetLBound(psa, 2, &lower);
  SafeArrayGetUBound(psa, 2, &upper);
  EXPECT_EQ(lower, 5);
  EXPECT_EQ(upper, 7);
  EXPECT_EQ(At(3, 5), 310);  // old (3, 10)
  EXPECT_EQ(At(1, 6), 111);  // old (1, 11)
  EXPECT_EQ(At(2, 7), 0);   // new slice is zero

  SAFEARRAYBOUND shrunk{1, 10};
  ASSERT_EQ(SafeArrayRedim(psa, &shrunk), S_OK);
  EXPECT_EQ(At(2, 10), 210);
  SafeArrayLock(psa);
  EXPECT_EQ(SafeArrayRedim(psa, &grown), DISP_E_ARRAYISLOCKED);
  SafeArrayUnlock(psa);
}

TEST_F(SafeArrayGrid, LocksAreCounted) {
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  EXPECT_EQ(data, psa->pvData);
  ASSERT_EQ(SafeArrayLock(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
  EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
}

TEST_F(SafeArrayGrid, CopyIsIndependent) {
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  LONG idx[2] = {1, 10}, value = 99;
  SafeArrayPutElement(copy, idx, &value);
  EXPECT_EQ(At(1, 10), 110);
  LONG lower = 0;
  SafeArrayGetLBound(copy, 2, &lower);
  EXPECT_EQ(lower, 10);

  SAFEARRAY* other = SafeArrayCreateVector(VT_I4, 0, 6);
  EXPECT_EQ(SafeArrayCopyData(psa, other), E_INVALIDARG);  // different shape
  EXPECT_EQ(SafeArrayCopyData(psa, copy), S_OK);
  LONG back = 0;
  SafeArrayGetElement(copy, idx, &back);
  EXPECT_EQ(back, 110);
  SafeArrayDestroy(other);
  SafeArrayDestroy(copy);
}

TEST(SafeArray, ElementTypesSetSizeFeaturesAndStoredType) {
  struct Case {
    VARTYPE vt;
    ULONG size;
    USHORT features;
  } cases[] = {
      {VT_UI1, 1, FADF_HAVEVARTYPE},
      {VT_I2, 2, FADF_HAVEVARTYPE},
      {VT_I4, 4, FADF_HAVEVARTYPE},
      {VT_R8, 8, FADF_HAVEVARTYPE},
      {VT_DECIMAL, 16, FADF_HAVEVARTYPE},
      {VT_BSTR, 8, FADF_HAVEVARTYPE | FADF_BSTR},
      {VT_VARIANT, 24, FADF_HAVEVARTYPE | FADF_VARIANT},
      {VT_UNKNOWN, 8, FADF_HAVEIID | FADF_UNKNOWN},
      {VT_DISPATCH, 8, FADF_HAVEIID | FADF_DISPATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vt);
    SAFEARRAY* psa = SafeArrayCreateVector(c.vt, 0, 2);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetElemsize(psa), c.size);
    EXPECT_EQ(psa->fFeatures, c.features);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
    DWORD stored;
    std::memcpy(&stored, reinterpret_cast<BYTE*>(psa) - 4, 4);
    if (c.features & FADF_HAVEVARTYPE) {
      EXPECT_EQ(stored, c.vt);
    }
    SafeArrayDestroy(psa);
  }
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_NULL, 0, 1), nullptr);
  SAFEARRAY* bare = nullptr;
  ASSERT_EQ(SafeArrayAllocDescriptor(1, &bare), S_OK);
  VARTYPE vt;
  EXPECT_EQ(SafeArrayGetVartype(bare, &vt), E_INVALIDARG);
  SafeArrayDestroyDescriptor(bare);
}

TEST(SafeArray, StringAndVariantElementsAreCopied) {
  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 1, 2);
  BSTR s = SysAllocString(u"kept");
  LONG one = 1;
  ASSERT_EQ(SafeArrayPutElement(strings, &one, s), S_OK);
  BSTR stored = static_cast<BSTR*>(strings->pvData)[0];
  EXPECT_NE(stored, s);
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(strings, &one, &got), S_OK);
  EXPECT_NE(got, stored);
  EXPECT_EQ(Text(got), u"kept");
  SysFreeString(got);
  SysFreeString(s);

  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  VARIANT v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = strings;
  LONG zero = 0;
  ASSERT_EQ(SafeArrayPutElement(variants, &zero, &v), S_OK);
  SafeArrayDestroy(strings);  // the element holds its own copy
  VARIANT out;
  ASSERT_EQ(SafeArrayGetElement(variants, &zero, &out), S_OK);
  ASSERT_EQ(out.vt, VT_ARRAY | VT_BSTR);
  BSTR inner = nullptr;
  ASSERT_EQ(SafeArrayGetElement(out.parray, &one, &inner), S_OK);
  EXPECT_EQ(Text(inner), u"kept");
  SysFreeString(inner);
  VariantClear(&out);
  SafeArrayDestroy(variants);
}

// Descriptors may be made for the types the platform allows, VT_EMPTY and VT_NULL included (with no element
// size, so no data can be allocated for them); types no array holds are refused.
TEST(SafeArray, DescriptorTypes) {
  struct Case {
    VARTYPE vt;
    HRESULT hr;
    ULONG size;
  } cases[] = {
      {VT_EMPTY, S_OK, 0},     {VT_NULL, S_OK, 0},        {VT_I4, S_OK, 4},
      {VT_INT_PTR, S_OK, 8},   {VT_UINT_PTR, S_OK, 8},    {VT_BSTR, S_OK, 8},
      {VT_VOID, E_INVALIDARG, 0}, {VT_HRESULT, E_INVALIDARG, 0}, {VT_I4 | VT_BYREF, E_INVALIDARG, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vt);
    SAFEARRAY* psa = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(c.vt, 1, &psa), c.hr);
    if (c.hr != S_OK) {
      EXPECT_EQ(psa, nullptr);
      continue;
    }
    EXPECT_EQ(psa->cbElements, c.size);
    VARTYPE vt = VT_ILLEGAL;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
    EXPECT_EQ(SafeArrayDestroyDescriptor(psa), S_OK);
  }
}

// Interface arrays carry the IID of their elements: IUnknown or IDispatch by default, any other through
// SafeArrayCreateEx or SafeArraySetIID; copies keep it.
TEST(SafeArray, InterfaceArraysCarryTheirIid) {
  const IID custom = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
  SAFEARRAYBOUND bound{2, 0};
  struct Case {
    VARTYPE vt;
    const IID* extra;
    const IID* want;
  } cases[] = {
      {VT_UNKNOWN, nullptr, &IID_IUnknown},
      {VT_DISPATCH, nullptr, &IID_IDispatch},
      {VT_UNKNOWN, &custom, &custom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vt);
    SAFEARRAY* psa = SafeArrayCreateEx(c.vt, 1, &bound, const_cast<IID*>(c.extra));
    ASSERT_NE(psa, nullptr);
    EXPECT_TRUE(psa->fFeatures & FADF_HAVEIID);
    IID got{};
    ASSERT_EQ(SafeArrayGetIID(psa, &got), S_OK);
    EXPECT_EQ(got, *c.want);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    ASSERT_EQ(SafeArrayGetIID(copy, &got), S_OK);
    EXPECT_EQ(got, *c.want);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, c.vt);
    SafeArrayDestroy(copy);
    SafeArrayDestroy(psa);
  }
  SAFEARRAY* ints = SafeArrayCreateVector(VT_I4, 0, 1);
  IID got{};
  EXPECT_EQ(SafeArraySetIID(ints, custom), E_INVALIDARG);
  EXPECT_EQ(SafeArrayGetIID(ints, &got), E_INVALIDARG);
  SafeArrayDestroy(ints);
  SAFEARRAY* objects = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
  ASSERT_EQ(SafeArraySetIID(objects, custom), S_OK);
  ASSERT_EQ(SafeArrayGetIID(objects, &got), S_OK);
  EXPECT_EQ(got, custom);
  SafeArrayDestroy(objects);
}

TEST(SafeArray, CopyOfAnArrayWithoutDataIsRefused) {
  SAFEARRAY* bare = nullptr;
  ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_I4, 1, &bare), S_OK);
  bare->rgsabound[0].cElements = 3;
  SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(uintptr_t(1));
  EXPECT_EQ(SafeArrayCopy(bare, &copy), E_INVALIDARG);
  EXPECT_EQ(copy, nullptr);
  SafeArrayDestroyDescriptor(bare);
}
