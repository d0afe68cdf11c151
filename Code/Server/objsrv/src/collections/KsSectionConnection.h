// KsSectionConnection: passes the strong connections that clients take on a link info or link enumerator on to
// the section that made it, so the section stays connected while clients hold such objects.
#pragma once

#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

class KsSectionConnection {
 public:
  // section: counted (may be null: then nothing is forwarded).
  explicit KsSectionConnection(IUnknown* section) : section_(section) {}

  // AddConnection(EXTCONN_STRONG, 0) / ReleaseConnection(EXTCONN_STRONG, 0, TRUE) on the section's
  // IExternalConnection, queried on first need (a section without it gets nothing).
  void Add();
  void Release();

 private:
  IExternalConnection* Connection();

  ComPtr<IUnknown> section_;
  ComPtr<IExternalConnection> connection_;
};
