// The library's current user-interface language, as far as the value and text services need it.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// The current language's LCID, or the user default LCID while none is chosen.
LCID CcGetCurrentLcid();
// Chooses the current language (0: none, back to the user default). Called on the user-interface thread.
void CcSetCurrentLcid(LCID locale);

CV_END_EXPORTS
