// A class a test serves in its own apartment, as the vault server serves the model's classes in each of its
// apartments: the test keeps the cookies and revokes them when it ends.
#pragma once

#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>

#include <gtest/gtest.h>

#include <vector>

// Serves the objects create makes under clsid in this process; the cookie goes to cookies. A failure is the
// test's (use with ASSERT_NO_FATAL_FAILURE).
inline void EdmTestServeClass(CvCreateFunction create, REFCLSID clsid, std::vector<DWORD>& cookies) {
  ComPtr<IUnknown> factory;
  ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  cookies.push_back(cookie);
}
