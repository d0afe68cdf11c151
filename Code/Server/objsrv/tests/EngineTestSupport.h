// Loading the real engine, and registering a data store it serves, in the tests that run the object layer over it.
#pragma once

#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Base/Utf.h>
#include <Modules/Modules.h>

#include <gtest/gtest.h>

#include <string>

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

// The key of the data store name under the product root.
inline std::u16string KsTestDataStoreKey(const std::u16string& name) {
  return std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\" + name;
}

// The keys and values the engine reads of data store name: its database and streams under folder.
inline void KsTestRegisterEngineDataStore(const std::u16string& folder, const std::u16string& name) {
  const struct {
    const char16_t* subkey;
    const char16_t* value;
    std::u16string text;
  } values[] = {
      {u"\\DataServer", nullptr, u"{B34AA9A8-B4A7-11D0-A75B-002018345407}"},
      {u"\\Services", u"{275D9383-A062-11D0-8697-00004B2068BC}", u"{B34AA9A3-B4A7-11D0-A75B-002018345407}"},
      {u"\\Services", u"{B34AA9AD-B4A7-11D0-A75B-002018345407}", u"{B34AA9A7-B4A7-11D0-A75B-002018345407}"},
      {u"\\Services", u"{164E69E1-45D2-11D3-BBFD-008048C2A9C2}", u"{46115012-3B1B-11D1-B41D-002018345407}"},
      {u"\\StreamService", u"RootPath", folder + u"/streams"},
      {u"\\CompoundItemService", u"DllName", u"qs5.dll"},
      {u"\\CompoundItemService", u"Databasename", folder + u"/data/" + name + u".hdb"},
  };
  const std::u16string key = KsTestDataStoreKey(name);
  for (const auto& v : values) KsTestWriteString(HKEY_LOCAL_MACHINE, key + v.subkey, v.value, v.text);
}
