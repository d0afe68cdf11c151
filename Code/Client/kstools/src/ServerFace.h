// The vault server of a computer through one of its later automation faces (DKSServer4, ...), those that carry the
// maintenance operations the tools library runs on the server.
#pragma once

#include <KsTools/KsToolsConnection.h>

#include <objsrv/KsomServer.h>

#include <Com/ComPtr.h>

// KsToolsConnectToServer, then the face asked for: the connection's result, or E_NOINTERFACE from a server without
// that face (*face null then). The caller owns *face.
template <typename Face>
HRESULT KsToolsConnectToServerFace(LPCWSTR computer, Face** face) {
  ComPtr<DKSServer> connected;
  const HRESULT hr = KsToolsConnectToServer(computer, &connected);
  return FAILED(hr) ? hr : connected.As(face);
}
