// The work area a section works in: its current context, or that context's parent when the section works in a
// user context (a user's private layer has no work area of its own). The root context, a context without a host
// and a context hosted by the repository count as the main area; a context hosted by anything else (a work
// package) is a work area.
#pragma once

#include <Base/Types.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

class CKSError;

namespace edm {

struct KsSectionWorkArea {
  ComPtr<IKSContext> context;  // the work-area context
  ComPtr<IKSContext> current;  // the section's current context (context itself outside a user context)
  ComPtr<IUnknown> host;       // its host object, when it has one
  bool userContext = false;    // the section works in a user context below it
  bool mainArea = false;
};

// Finds section's work area into *area. The object layer's failures are taken over; a context for which no host
// is defined is no failure.
HRESULT KsFindSectionWorkArea(CKSError& error, IKSSection* section, KsSectionWorkArea* area);

}  // namespace edm
