// Type information generated from tests/idl/DispTest.idl: library attributes, type kinds and flags, the two
// faces of a dual interface, function and variable descriptors, names and documentation.
#include <ComTest/DispTest.h>

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/StdInterfaces.h>
#include <Com/TypeInfo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Take(BSTR b) {
  std::string s = b ? WideToUtf8(b) : "";
  SysFreeString(b);
  return s;
}

class TypeInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CvCreateTypeLibFromTable(CvTypeLib_DispTestLib(), &lib_)); }
  void TearDown() override {
    for (ITypeInfo* info : infos_) info->Release();
    lib_->Release();
  }

  // Borrowed: released at the end of the test.
  ITypeInfo* Keep(ITypeInfo* info) {
    if (info) infos_.push_back(info);
    return info;
  }
  ITypeInfo* Of(REFGUID guid) {
    ITypeInfo* info = nullptr;
    EXPECT_EQ(S_OK, lib_->GetTypeInfoOfGuid(guid, &info));
    return Keep(info);
  }
  ITypeInfo* Ref(ITypeInfo* from, UINT implIndex) {
    HREFTYPE href = 0;
    EXPECT_EQ(S_OK, from->GetRefTypeOfImplType(implIndex, &href));
    ITypeInfo* info = nullptr;
    EXPECT_EQ(S_OK, from->GetRefTypeInfo(href, &info));
    return Keep(info);
  }
  static TYPEATTR Attr(ITypeInfo* info) {
    TYPEATTR* a = nullptr;
    EXPECT_EQ(S_OK, info->GetTypeAttr(&a));
    TYPEATTR copy = *a;
    info->ReleaseTypeAttr(a);
    return copy;
  }
  static std::string Name(ITypeInfo* info) {
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
    return Take(name);
  }

  ITypeLib* lib_ = nullptr;
  std::vector<ITypeInfo*> infos_;
};

TEST_F(TypeInfoTest, LibraryDescribesItsTypes) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(S_OK, lib_->GetLibAttr(&attr));
  EXPECT_EQ(LIBID_DispTestLib, attr->guid);
  EXPECT_EQ(2, attr->wMajorVerNum);
  EXPECT_EQ(1, attr->wMinorVerNum);
  lib_->ReleaseTLibAttr(attr);

  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(S_OK, lib_->GetDocumentation(-1, &name, &doc, nullptr, nullptr));
  EXPECT_EQ("DispTestLib", Take(name));
  EXPECT_EQ("Dispatch test library", Take(doc));

  // Point is not named by the library but comes along because IPlain uses it.
  struct Case {
    const char* name;
    TYPEKIND kind;
  };
  const Case cases[] = {{"ICalc", TKIND_DISPATCH}, {"IPlain", TKIND_INTERFACE}, {"Calc", TKIND_COCLASS},
                        {"Color", TKIND_ENUM}, {"ICalcEx", TKIND_DISPATCH}, {"Point", TKIND_RECORD}};
  ASSERT_EQ(std::size(cases), lib_->GetTypeInfoCount());
  for (UINT i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    TYPEKIND kind;
    ASSERT_EQ(S_OK, lib_->GetTypeInfoType(i, &kind));
    EXPECT_EQ(cases[i].kind, kind);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, lib_->GetTypeInfo(i, &info));
    EXPECT_EQ(cases[i].name, Name(Keep(info)));
    EXPECT_EQ(cases[i].kind, Attr(info).typekind);
  }
  ITypeInfo* none = nullptr;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, lib_->GetTypeInfo(6, &none));
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, lib_->GetTypeInfoOfGuid(IID_IStream, &none));
}

TEST_F(TypeInfoTest, DualInterfaceHasDispatchAndVtableFaces) {
  ITypeInfo* disp = Of(IID_ICalc);
  TYPEATTR a = Attr(disp);
  EXPECT_EQ(TKIND_DISPATCH, a.typekind);
  EXPECT_EQ(IID_ICalc, a.guid);
  EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE,
            a.wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE));
  EXPECT_EQ(17, a.cFuncs);
  EXPECT_EQ(1, a.cImplTypes);
  EXPECT_EQ(7 * sizeof(void*), a.cbSizeVft);

  ITypeInfo* vtable = Ref(disp, static_cast<UINT>(-1));
  TYPEATTR v = Attr(vtable);
  EXPECT_EQ(TKIND_INTERFACE, v.typekind);
  EXPECT_EQ((7 + 17) * sizeof(void*), v.cbSizeVft);
  HREFTYPE none;
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, vtable->GetRefTypeOfImplType(static_cast<UINT>(-1), &none));

  ITypeInfo* base = Ref(disp, 0);
  EXPECT_EQ("IDispatch", Name(base));
  EXPECT_EQ(IID_IDispatch, Attr(base).guid);
  EXPECT_EQ("IUnknown", Name(Ref(base, 0)));

  ITypeLib* containing = nullptr;
  UINT index = 99;
  ASSERT_EQ(S_OK, disp->GetContainingTypeLib(&containing, &index));
  EXPECT_EQ(0u, index);
  containing->Release();
}

// The vtable face describes each method as declared. The dispatch face of the dual interface describes it as
// an automation client calls it: a [retval] parameter is the return value and not a parameter, and an HRESULT
// method without one returns void; [out] parameters that are not the retval stay.
TEST_F(TypeInfoTest, FunctionDescriptorsOnBothFacesOfTheDualInterface) {
  ITypeInfo* disp = Of(IID_ICalc);
  ITypeInfo* vtable = Ref(disp, static_cast<UINT>(-1));
  struct Param {
    VARTYPE vt;  // after the VT_PTR levels
    int pointers;
    USHORT flags;
  };
  struct Case {
    UINT index;
    MEMBERID memid;
    INVOKEKIND invkind;
    std::vector<Param> params;  // as declared
    Param dispatchReturn;       // what the dispatch face returns (flags unused)
    size_t dispatchParams;      // how many of the declared parameters the dispatch face shows
  };
  const USHORT in = PARAMFLAG_FIN, out = PARAMFLAG_FOUT, outRet = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
  const Param none{VT_VOID, 0, 0};
  const Case cases[] = {
      {0, 1, INVOKE_PROPERTYGET, {{VT_I4, 1, outRet}}, {VT_I4, 0, 0}, 0},
      {1, 1, INVOKE_PROPERTYPUT, {{VT_I4, 0, in}}, none, 1},
      {4, 2, INVOKE_FUNC, {{VT_I4, 0, in}, {VT_I4, 0, in | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT}, {VT_I4, 1, outRet}},
       {VT_I4, 0, 0}, 2},
      {5, 3, INVOKE_FUNC, {{VT_BSTR, 0, in}, {VT_VARIANT, 0, in | PARAMFLAG_FOPT}, {VT_BSTR, 1, outRet}},
       {VT_BSTR, 0, 0}, 2},
      {6, 4, INVOKE_FUNC, {{VT_I4, 1, in | out}, {VT_BSTR, 1, in | out}}, none, 2},
      {7, 5, INVOKE_FUNC, {{VT_I4, 0, in}}, none, 1},
      {8, 6, INVOKE_FUNC, {{VT_USERDEFINED, 0, in}, {VT_USERDEFINED, 1, outRet}}, {VT_USERDEFINED, 0, 0}, 1},
      {10, 8, INVOKE_FUNC, {{VT_USERDEFINED, 2, outRet}}, {VT_USERDEFINED, 1, 0}, 0},
      {11, 9, INVOKE_PROPERTYGET, {{VT_I4, 0, in}, {VT_VARIANT, 1, outRet}}, {VT_VARIANT, 0, 0}, 1},
      {12, 10, INVOKE_PROPERTYPUTREF, {{VT_DISPATCH, 0, in}}, none, 1},
      {15, 12, INVOKE_FUNC, {{VT_I4, 0, in}, {VT_I4, 0, in}, {VT_I4, 1, out}, {VT_I4, 1, outRet}}, {VT_I4, 0, 0}, 3},
      {16, 13, INVOKE_FUNC, {{VT_I4, 0, in}, {VT_I4, 1, out}, {VT_I4, 1, out}}, none, 3},
  };
  auto expectType = [](const TYPEDESC* t, const Param& p) {
    for (int i = 0; i < p.pointers; ++i) {
      ASSERT_EQ(VT_PTR, t->vt);
      t = t->lptdesc;
    }
    EXPECT_EQ(p.vt, t->vt);
  };
  for (bool dispatchFace : {false, true}) {
    ITypeInfo* face = dispatchFace ? disp : vtable;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (dispatchFace ? "dispatch face, " : "vtable face, ") << "index " << c.index);
      FUNCDESC* f = nullptr;
      ASSERT_EQ(S_OK, face->GetFuncDesc(c.index, &f));
      EXPECT_EQ(c.memid, f->memid);
      EXPECT_EQ(c.invkind, f->invkind);
      EXPECT_EQ(dispatchFace ? FUNC_DISPATCH : FUNC_PUREVIRTUAL, f->funckind);
      EXPECT_EQ(static_cast<SHORT>((7 + c.index) * sizeof(void*)), f->oVft);
      size_t shown = dispatchFace ? c.dispatchParams : c.params.size();
      expectType(&f->elemdescFunc.tdesc, dispatchFace ? c.dispatchReturn : Param{VT_HRESULT, 0, 0});
      ASSERT_EQ(static_cast<SHORT>(shown), f->cParams);
      for (size_t i = 0; i < shown; ++i) {
        SCOPED_TRACE(testing::Message() << "parameter " << i);
        expectType(&f->lprgelemdescParam[i].tdesc, c.params[i]);
        EXPECT_EQ(c.params[i].flags, f->lprgelemdescParam[i].paramdesc.wParamFlags);
      }
      face->ReleaseFuncDesc(f);
    }
    FUNCDESC* past = nullptr;
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, face->GetFuncDesc(17, &past));
  }
}

// GetNames gives the member and its parameters as the face shows them: the dispatch face leaves out the retval.
TEST_F(TypeInfoTest, NamesOnBothFacesOfTheDualInterface) {
  ITypeInfo* disp = Of(IID_ICalc);
  ITypeInfo* vtable = Ref(disp, static_cast<UINT>(-1));
  struct Case {
    MEMBERID memid;
    std::vector<std::string> vtableNames;
    size_t dispatchCount;  // the first names of vtableNames
  };
  const Case cases[] = {
      {1, {"Value", "value"}, 1},  // the getter is named first
      {2, {"Add", "a", "b", "sum"}, 3},
      {4, {"Swap", "number", "text"}, 3},
      {5, {"Fail", "hr"}, 2},
      {8, {"Child", "child"}, 1},
      {10, {"Peer", "peer"}, 2},
      {12, {"Divide", "a", "b", "remainder", "quotient"}, 4},
      {13, {"Split", "n", "high", "low"}, 4},
  };
  for (bool dispatchFace : {false, true}) {
    ITypeInfo* face = dispatchFace ? disp : vtable;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (dispatchFace ? "dispatch face, " : "vtable face, ") << "memid " << c.memid);
      BSTR names[8] = {};
      UINT count = 99;
      ASSERT_EQ(S_OK, face->GetNames(c.memid, names, 8, &count));
      std::vector<std::string> got;
      for (UINT i = 0; i < count; ++i) got.push_back(Take(names[i]));
      std::vector<std::string> expected = c.vtableNames;
      if (dispatchFace) expected.resize(c.dispatchCount);
      EXPECT_EQ(expected, got);
    }
  }
}

TEST_F(TypeInfoTest, DefaultsAndUserDefinedTypesResolve) {
  ITypeInfo* disp = Of(IID_ICalc);
  FUNCDESC* add = nullptr;
  ASSERT_EQ(S_OK, disp->GetFuncDesc(4, &add));
  const PARAMDESCEX* ex = add->lprgelemdescParam[1].paramdesc.pparamdescex;
  ASSERT_NE(nullptr, ex);
  EXPECT_EQ(VT_I4, ex->varDefaultValue.vt);
  EXPECT_EQ(10, ex->varDefaultValue.lVal);
  disp->ReleaseFuncDesc(add);

  FUNCDESC* paint = nullptr;
  ASSERT_EQ(S_OK, disp->GetFuncDesc(8, &paint));
  ITypeInfo* color = nullptr;
  ASSERT_EQ(S_OK, disp->GetRefTypeInfo(paint->lprgelemdescParam[0].tdesc.hreftype, &color));
  disp->ReleaseFuncDesc(paint);
  Keep(color);
  EXPECT_EQ("Color", Name(color));
  ASSERT_EQ(3, Attr(color).cVars);
  const LONG values[] = {1, 2, 10};
  for (UINT i = 0; i < 3; ++i) {
    VARDESC* v = nullptr;
    ASSERT_EQ(S_OK, color->GetVarDesc(i, &v));
    EXPECT_EQ(VAR_CONST, v->varkind);
    EXPECT_EQ(values[i], v->lpvarValue->lVal);
    color->ReleaseVarDesc(v);
  }

  ITypeInfo* point = Keep([&] {
    ITypeInfo* p = nullptr;
    EXPECT_EQ(S_OK, lib_->GetTypeInfo(5, &p));
    return p;
  }());
  EXPECT_EQ(sizeof(Point), Attr(point).cbSizeInstance);
  VARDESC* y = nullptr;
  ASSERT_EQ(S_OK, point->GetVarDesc(1, &y));
  EXPECT_EQ(offsetof(Point, y), y->oInst);
  point->ReleaseVarDesc(y);
}

TEST_F(TypeInfoTest, CoclassListsItsInterfaces) {
  ITypeInfo* calc = Of(CLSID_Calc);
  TYPEATTR a = Attr(calc);
  EXPECT_EQ(TKIND_COCLASS, a.typekind);
  EXPECT_TRUE(a.wTypeFlags & TYPEFLAG_FCANCREATE);
  ASSERT_EQ(2, a.cImplTypes);
  INT flags = 0;
  ASSERT_EQ(S_OK, calc->GetImplTypeFlags(0, &flags));
  EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, flags);
  EXPECT_EQ("ICalc", Name(Ref(calc, 0)));
  EXPECT_EQ("IPlain", Name(Ref(calc, 1)));
}

TEST_F(TypeInfoTest, NamesAndDocumentation) {
  ITypeInfo* disp = Of(IID_ICalc);
  BSTR names[4] = {};
  UINT count = 0;
  ASSERT_EQ(S_OK, disp->GetNames(2, names, 2, &count));
  EXPECT_EQ(2u, count);
  Take(names[0]);
  Take(names[1]);
  EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, disp->GetNames(4242, names, 4, &count));

  BSTR name = nullptr, doc = nullptr;
  ASSERT_EQ(S_OK, disp->GetDocumentation(1, &name, &doc, nullptr, nullptr));
  EXPECT_EQ("Value", Take(name));
  EXPECT_EQ("Current value", Take(doc));

  OLECHAR buffer[] = u"aDd";
  BOOL found = FALSE;
  ASSERT_EQ(S_OK, lib_->IsName(buffer, 0, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ("Add", WideToUtf8(buffer));  // the stored spelling comes back

  OLECHAR blue[] = u"BLUE";
  ITypeInfo* where[2] = {};
  MEMBERID memids[2] = {};
  USHORT n = 2;
  ASSERT_EQ(S_OK, lib_->FindName(blue, 0, where, memids, &n));
  ASSERT_EQ(1, n);
  EXPECT_EQ("Color", Name(Keep(where[0])));
}

}  // namespace
