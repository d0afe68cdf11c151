// KsTakeOverEngineFailure: how an object takes over a failure of its engine item before it raises its own
// message with the cause appended.
//
// The engine's items hand no error information over, so a take-over alone leaves the object's own last failure
// in place, and the appending raise repeats it (and may return its kept code): every failure on a long-lived
// object made its description longer by one message (a property's definition, asked for its parent once per new
// document, ended up copying a text that grew with every document made). The object's earlier failure is
// forgotten first, so that each failure reads as the first one did.
#pragma once

#include "CKSError.h"

inline HRESULT KsTakeOverEngineFailure(CKSError& error, HRESULT hr, IUnknown* item,
                                       KsLogging logging = KsLogging::IfListed) {
  error.Clear();
  return error.TakeOver(hr, item, logging);
}
