// Writes of a stored model object as one of the test accounts (AccountsTestSupport.h), each in a section of the
// account's own over the test vault's data store and committed when taken: how the configuration's tests try a
// write as alice (who may change the configuration) and as bob (who may only edit the vault's objects).
#pragma once

#include "AccountsTestSupport.h"
#include "KsTestHelpers.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One write of a table: what it writes, and the write on the object's model wrapper.
template <class Face>
using KsTestWriteRow = std::pair<const char*, std::function<HRESULT(Face*)>>;

// write on the model wrapper of the object of id asked for iid, as uid in a section of uid's own over store;
// committed when it succeeds.
template <class Face>
HRESULT KsTestWriteAs(IKSDataStore* store, uid_t uid, REFGUID id, REFIID iid,
                      const std::function<HRESULT(Face*)>& write) {
  ComPtr<IKSSection> section;
  HRESULT hr = KsTestCallAs(uid, [&] {
    return store->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
  });
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = section->OpenObject(id, &object))) return hr;
  ComPtr<Face> face;
  ComPtr<IDispatch> wrapper;
  if (FAILED(hr = object->GetTypedObject(&wrapper))) return hr;
  if (FAILED(hr = wrapper->QueryInterface(iid, reinterpret_cast<void**>(&face)))) return hr;
  hr = write(face.Get());
  if (SUCCEEDED(hr)) section->Commit();
  return hr;
}

// E_ACCESSDENIED and the codes a live list answers a refused change with: the refusals of a table with list rows.
inline const std::vector<HRESULT> kKsTestListRefusals = {E_ACCESSDENIED, KSOM_E_ADDINGNOTALLOWED,
                                                         KSOM_E_REMOVINGNOTALLOWED};

// Each row's write as bob is refused with one of refusals, and what read shows (as alice) stays as it was; then each
// row's write as alice is taken, and read shows the change.
template <class Face>
void KsTestExpectOnlyAliceWrites(IKSDataStore* store, REFGUID id, REFIID iid,
                                 const std::vector<KsTestWriteRow<Face>>& rows,
                                 const std::function<std::u16string(Face*)>& read,
                                 const std::vector<HRESULT>& refusals = {E_ACCESSDENIED}) {
  const auto text = [] { return WideToUtf8(KsTestThreadErrorText()); };
  const auto shown = [&] {
    std::u16string seen;
    EXPECT_EQ(S_OK, KsTestWriteAs<Face>(store, kTestAlice, id, iid, [&](Face* face) {
      seen = read(face);
      return S_OK;
    })) << text();
    return seen;
  };
  const std::u16string before = shown();
  for (const auto& [what, write] : rows) {
    SCOPED_TRACE(what);
    const HRESULT hr = KsTestWriteAs<Face>(store, kTestBob, id, iid, write);
    EXPECT_NE(refusals.end(), std::find(refusals.begin(), refusals.end(), hr)) << std::hex << hr << " " << text();
  }
  EXPECT_EQ(before, shown());
  for (const auto& [what, write] : rows) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(SUCCEEDED(KsTestWriteAs<Face>(store, kTestAlice, id, iid, write))) << text();
  }
  EXPECT_NE(before, shown());
}
