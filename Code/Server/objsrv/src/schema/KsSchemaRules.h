// Schema lookups of the document model shared by the wrappers and the schema objects: well-known classes,
// property references "Class:Set.Property", routed property definitions, the property sets of a class, second
// sections on the same vault and the reopening of a collection's rows in another section.
//
// Every routine reports through the given error object: its own failures are raised, a called object's failure
// is taken over (CopyErrorInfo, then LogIfListed) and returned. Out interfaces are counted for the caller and are
// null on failure. Used on the caller's apartment thread.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <vector>
#include "KsModelIds.h"

class CKSError;
struct IUnknown;
struct IKSClass;
struct IKSInternalSection;
struct DKSPropertyDef;

// Link kinds of the schema.
extern const GUID kKsClassEntryKind;        // {20562E00-DAB9-4929-8107-8D9437C3B617} meta store -> class entry
extern const GUID kKsClassOfEntryKind;      // {20562E0C-DAB9-4929-8107-8D9437C3B617} class entry -> class

// A second section on the vault of section, in its current context (mode 2, other options null), reporting what
// no caller can receive to errorSink (an IKSAsyncErrorSink, or null). The first failure (KSOM_E_NOTCONNECTED while
// section is not open) is taken over and returned.
HRESULT KsOpenSiblingSection(CKSError& error, IUnknown* section, IKSInternalSection** sibling,
                             IUnknown* errorSink = nullptr);

// The meta store's (IKSMetaStore) class "KSDocument" / "KSFolder".
HRESULT KsGetDocumentClass(CKSError& error, IUnknown* metaStore, IKSClass** cls);
HRESULT KsGetFolderClass(CKSError& error, IUnknown* metaStore, IKSClass** cls);

// "set.name" of a property definition (IInternalKSPropertyDef). E_INVALIDARG raised for a null definition.
HRESULT KsGetPropertyDefFullName(CKSError& error, IUnknown* def, BSTR* name);

// *related: whether def's property set belongs to cls (is a child of the class's persistent object over
// kKsClassPropertySetLink). A failure on the way is returned (never reported as "not related").
HRESULT KsIsRelatedTo(CKSError& error, IUnknown* cls, IUnknown* def, BOOL* related);

// The class of internal name className of the meta store wrapper: its class entry (*item) and the entry's
// class as IKSClass. item may be null.
HRESULT KsFindClassOfReference(CKSError& error, IUnknown* metaStore, const OLECHAR* className, IUnknown** item,
                               IKSClass** cls);

// Resolves "Class:Set.Property" against the meta store wrapper: the class and the definition, which must belong
// to one of the class's property sets. E_INVALIDARG raised for a reference without all three parts or a
// definition of another class.
HRESULT KsResolvePropertyReference(CKSError& error, IUnknown* metaStore, const OLECHAR* reference, IKSClass** cls,
                                   DKSPropertyDef** def);

// The definition name of "RoutedPropertySet" in metaStore, created (in a sibling section of section, committed)
// from source's effectivity types, type and display name when it does not exist yet.
HRESULT KsGetRoutedPropertyDef(CKSError& error, IUnknown* section, IUnknown* metaStore, IUnknown* source,
                               const OLECHAR* name, DKSPropertyDef** def);

// The IDs of the objects linked to wrapper's persistent object over the field-path link (its property sets,
// for a class), in the order of the engine's result list. On failure *ids is empty.
HRESULT KsGetClassPropertySetIds(CKSError& error, IUnknown* wrapper, std::vector<GUID>* ids);

// Opens in section (through IKSSection2) the object behind row: a wrapper (reached through its persistent
// object), or, for the direct form, the persistent object itself.
HRESULT KsReopenObjectInSection(CKSError& error, IUnknown* section, IUnknown* row, IUnknown** object);
HRESULT KsReopenObjectInSectionDirect(CKSError& error, IUnknown* section, IUnknown* persistent,
                                      IUnknown** object);
