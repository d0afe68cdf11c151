// The two path texts of contexts that the document model keeps on documents:
//   - a context path, as the object layer gives it for a section's current context: one "\" and 32 hexadecimal
//     digits (a context ID in the object ID digit order, KsObjectId.h) per context below the root, or "\" alone
//     for the root;
//   - a work-area path: "\" and the display names of the contexts from the topmost one below the root down to a
//     given context ("\Design\Review"); "\" for the root itself.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string_view>

class CKSError;
struct IKSContext;
struct IKSSection;

namespace edm {

// One element of a context path (without its "\") as the context ID. E_FAIL unless it is exactly 32 hexadecimal
// digits; *id is untouched then. E_POINTER for a null id.
HRESULT KsParseContextId(std::u16string_view element, GUID* id);

// The position of the last "\" of path, or npos when it has none.
size_t KsLastPathSeparator(std::u16string_view path);

// The work-area path of context (an IKSContext of section) into *path. The walk goes up over the parents until a
// context has none (the root, whose own name is never part of the path). With startWithCurrent the first name
// taken is the internal name of section's current context instead of context's display name. E_POINTER raised for
// a null out pointer, E_INVALIDARG for a null context; the object layer's failures are taken over and end the walk.
HRESULT KsBuildWorkPackagePath(CKSError& error, IKSSection* section, IKSContext* context, bool startWithCurrent,
                               BSTR* path);

}  // namespace edm
