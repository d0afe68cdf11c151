// The right of an object's descriptor that a privilege stands for, where no role answers for the caller (role-based
// security on, but the caller holds no role where the object is): such a caller holds a privilege only when the
// object's descriptor gives the right the privilege exercises. Privileges that only show an object or its streams
// (viewing content, redlines and renditions, listing revisions or a container's content, using a view) stand for
// the view right; those that file a document or folder in a folder or take one out of it stand for the folder's
// right to add (its create right) as much as for its edit right (KsFilingRights.h); every other privilege changes
// something and stands for the edit right.
#pragma once

#include <Base/Types.h>

// The rights any of which gives privilege, a key as the catalogue spells it, alone or qualified by a name after it
// ("_DOCUMENT_VIEWCONTENT_Drawing"): the view right (kKsRightView), the edit or the create right, or the edit right
// (kKsRightEdit).
DWORD KsRightOfPrivilege(const OLECHAR* privilege);
