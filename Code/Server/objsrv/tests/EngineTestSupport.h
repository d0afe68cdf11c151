// Loading the real engine in the tests that run the object layer over it.
#pragma once

#include <Base/Utf.h>
#include <Modules/Modules.h>

#include <gtest/gtest.h>

// Loads the real engine and registers its classes; engine stays set (for FreeLibrary) even when a step fails.
// Call under ASSERT_NO_FATAL_FAILURE.
inline void KsTestLoadEngine(HMODULE& engine) {
  engine = LoadLibraryW(Utf8ToWide(CV_ENGINE_MODULE).c_str());
  ASSERT_NE(nullptr, engine);
  auto registerServer =
      reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(engine, "DllRegisterServer")));
  ASSERT_NE(nullptr, registerServer);
  ASSERT_EQ(S_OK, registerServer());
}
