// Checks of the COM rules that every object must keep, for the tests of any module:
//   CvExpectComContract(object, {IID_IFoo, IID_IBar});   // identity, reflexive/symmetric QI, errors, counts
//   CvExpectNoLiveObjects();                             // module lock count back to zero
// Both report through GoogleTest's EXPECT_*; wrap them in SCOPED_TRACE to name the object.
#pragma once

#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/Module.h>
#include <Com/StdInterfaces.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// The count that AddRef/Release report for the object behind p (p's count is left as it was).
inline ULONG CvRefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

inline std::string CvIidText(REFIID iid) { return WideToUtf8(CvGuidToString(iid)); }

// Queries `from` for iid; fails the test (and returns null) unless S_OK with a pointer. The caller owns the
// returned reference.
inline IUnknown* CvExpectQuery(IUnknown* from, REFIID iid) {
  void* out = nullptr;
  HRESULT hr = from->QueryInterface(iid, &out);
  EXPECT_EQ(S_OK, hr) << "QueryInterface " << CvIidText(iid);
  EXPECT_NE(nullptr, out) << "QueryInterface " << CvIidText(iid);
  if (FAILED(hr) && out) ADD_FAILURE() << "failed QueryInterface left a pointer";
  return SUCCEEDED(hr) ? static_cast<IUnknown*>(out) : nullptr;
}

// Checks on `object` (any of its interfaces):
// - QueryInterface for IUnknown gives the same pointer from every supported interface (identity);
// - every supported IID is answered from every supported interface, so QI is reflexive, symmetric and
//   transitive over the set;
// - IIDs in `unsupported` (and a fresh random IID) fail with E_NOINTERFACE and set the out pointer to null;
// - a null out pointer gives E_POINTER;
// - the object's reference count is back where it started afterwards.
inline void CvExpectComContract(IUnknown* object, std::initializer_list<IID> supported,
                                std::initializer_list<IID> unsupported = {}) {
  ASSERT_NE(nullptr, object);
  ULONG baseline = CvRefCount(object);
  IUnknown* identity = CvExpectQuery(object, IID_IUnknown);
  ASSERT_NE(nullptr, identity);
  std::vector<IUnknown*> held{identity};
  for (const IID& a : supported) {
    IUnknown* pa = CvExpectQuery(object, a);
    if (!pa) continue;
    held.push_back(pa);
    IUnknown* back = CvExpectQuery(pa, IID_IUnknown);
    EXPECT_EQ(identity, back) << "identity differs from " << CvIidText(a);
    if (back) held.push_back(back);
    for (const IID& b : supported) {
      IUnknown* pb = CvExpectQuery(pa, b);
      if (!pb) continue;
      held.push_back(pb);
      if (IUnknown* again = CvExpectQuery(pb, a)) held.push_back(again);
    }
  }
  EXPECT_GT(CvRefCount(object), baseline) << "QueryInterface added no reference";
  std::vector<IID> refused(unsupported);
  refused.push_back({});
  CoCreateGuid(&refused.back());
  for (const IID& iid : refused) {
    void* out = reinterpret_cast<void*>(uintptr_t{0xBAD});
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(iid, &out)) << CvIidText(iid);
    EXPECT_EQ(nullptr, out) << "out pointer not cleared for " << CvIidText(iid);
  }
  EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr));
  for (IUnknown* p : held) p->Release();
  EXPECT_EQ(baseline, CvRefCount(object)) << "reference count not back to its starting value";
}

// Every object made through the object base is gone and no LockServer(TRUE) is outstanding.
inline void CvExpectNoLiveObjects() { EXPECT_EQ(0, CvModuleLockCount()) << "objects or server locks leaked"; }
