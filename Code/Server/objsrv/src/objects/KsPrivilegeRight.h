// The right of an object's descriptor that a privilege stands for, where no role answers for the caller (role-based
// security on, but the caller holds no role where the object is): such a caller holds a privilege only when the
// object's descriptor gives the right the privilege exercises. Privileges that only show an object or its streams
// (viewing content, redlines and renditions, listing revisions or a container's content, using a view) stand for
// the view right; every other privilege changes something and stands for the edit right.
#pragma once

#include <Base/Types.h>

// The view right (kKsRightView) or the edit right (kKsRightEdit) for privilege, a key as the catalogue spells it,
// alone or qualified by a name after it ("_DOCUMENT_VIEWCONTENT_Drawing").
DWORD KsRightOfPrivilege(const OLECHAR* privilege);
