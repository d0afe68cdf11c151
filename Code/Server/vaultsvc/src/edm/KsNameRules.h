// The rules a name of a vault object (document, folder ...) must follow: not empty, not only blanks, no blank or
// period at either end, no control character and none of " * / : < > ? \ |, and no reserved device name of the
// file systems the names travel to (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, in any case, also with an
// extension). The name is checked as given; nothing is trimmed.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

bool KsIsValidObjectName(const OLECHAR* name);
// Whether name is a reserved device name (the part before the first period, trailing blanks ignored).
bool KsIsReservedDeviceName(const OLECHAR* name);

}  // namespace edm
