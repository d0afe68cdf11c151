// A data store that a client of the vault server makes through the server, with the document model's schema:
// of the behaviours registered for the new store, only the model's registration is left (the behaviour a client
// adds for itself is not the server's and is not installed in the tests).
#pragma once

#include "KsProductRoot.h"

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Registry/Registry.h>
#include <objsrv/KsomServer.h>

#include <gtest/gtest.h>

#include <string>

// Makes data store name under folder through server. Call with ASSERT_NO_FATAL_FAILURE.
inline void CreateModelDataStore(DKSServer* server, const std::string& folder, const char16_t* name) {
  ASSERT_EQ(S_OK, server->CreateDataStore(BStr(name).Get(), BStr(Utf8ToWide(folder + "/streams")).Get(),
                                          BStr(Utf8ToWide(folder + "/data")).Get(), BStr(u"").Get()));
  HKEY behaviours = nullptr;
  const std::u16string path =
      std::u16string(KsReadProductRoot()) + u"\\Installed DataStores\\" + name + u"\\RegisterBehaviors";
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &behaviours));
  RegDeleteValueW(behaviours, u"Frontcue.Register");
  RegCloseKey(behaviours);
}
