// The link records below a parent over one link class: the live links, or the object layer's history view of the
// ended ones (a record's deleted moment is when it ended; a link whose child was filed again since, there or
// elsewhere, is not shown, so each record shown is a child that left and lies nowhere now). A folder's deleted
// items, its undeletion and the vault's list of deleted objects all read them.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <Engine/EngineCore.h>
#include <objsrv/KsomObject.h>

#include <functional>

class CKSError;

namespace edm {

enum class KsLinkView { Live, Ended };

// Calls visit with each link record of the view of parent over link, in the object layer's order: S_OK goes on, S_FALSE ends
// the walk with S_OK, a failure ends it with that failure. Failures of the enumeration are taken over into error.
HRESULT KsForEachChildLink(CKSError& error, IKSObject* parent, REFGUID link, KsLinkView view,
                           const std::function<HRESULT(const KSLINK&)>& visit);

}  // namespace edm
