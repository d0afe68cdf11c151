// The section as link infos and link enumerators need it (IKSLinkSectionSite): the section's own answer when it
// gives one, else a small adapter over its internal interface that turns IDs into registry texts, opens objects
// as their typed wrappers and passes strong connections on to the section.
#pragma once

#include <Base/Types.h>

class CKSError;
struct IKSInternalSection;
struct IKSLinkSectionSite;

// *site: counted for the caller.
HRESULT KsGetLinkSectionSite(CKSError& error, IKSInternalSection* section, IKSLinkSectionSite** site);
