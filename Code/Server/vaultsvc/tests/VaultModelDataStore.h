// A data store that a client of the vault server makes through the server: the server lists the document model's
// registration among its behaviours, so its first section registers the model's schema, and its first repository
// stamps it with the server's schema version. Nothing is done to it by hand.
#pragma once

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <objsrv/KsomServer.h>

#include <gtest/gtest.h>

#include <string>

// Makes data store name under folder through server. Call with ASSERT_NO_FATAL_FAILURE.
inline void CreateModelDataStore(DKSServer* server, const std::string& folder, const char16_t* name) {
  ASSERT_EQ(S_OK, server->CreateDataStore(BStr(name).Get(), BStr(Utf8ToWide(folder + "/streams")).Get(),
                                          BStr(Utf8ToWide(folder + "/data")).Get(), BStr(u"").Get()));
}
