// Filing a folder of a field-path structure for the level (or branch) it stands on.
#pragma once

#include <Base/Types.h>

class CKSError;
struct IKSObject;
struct IKSInternalSection;

// A folder on a level stands for that level's value: its "__COMPLEXLOOKUPVALUELINKROLE" names the level's
// property definition (the level's unique child over {04750740-...}) and the folder is linked to the level over
// the link class with that definition's ID. Not a folder, or a level without a property: nothing is done.
HRESULT KsFileFolderForLevel(CKSError& error, IKSInternalSection* section, IKSObject* folder, IKSObject* level);
