// CKSEDMBase: the base of every model class of the vault server (documents, folders, the repository ...). A model
// object wraps one persistent object of the object layer together with the section it was opened in, and reaches
// both only through the object layer's interfaces (the object layer is another module of the process). Binding,
// properties by string id and the document-lock check are the shared wrapper core's (CKSWrapperCore) over the vault
// server's string table.
//
// It is the shared object base in the vault server's form: the vault server's error table and type library, no
// running-objects tracker, its remote clients disconnected when the last strong connection goes with "last
// release closes". Each strong connection on a model object is one strong connection on its section, so the
// section lives while clients hold model objects.
//
// Failures are raised on the object's error object (the vault server's messages) or taken over from the object
// layer, and returned. Threads: a model object is used in its apartment only.
#pragma once

#include "CKSWrapperCore.h"

#include <Com/ComPtr.h>

#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

struct IKSTableViewROCollection;

namespace edm {

// The model's type library ("VAULTSVCLib" model interfaces) that every model class dispatches through.
extern const KsTypeLibrary kModelTypeLibrary;
// The document interface a VARIANT is asked for by GetDocumentOfVariant.
extern const IID kDocumentIid;  // {4E74B100-13DD-4762-9BF2-153B535304AB}
// The link class that joins a document to the waiting list holding it.
extern const GUID kWaitingListLink;  // kKsWaitingListLink

class CKSEDMBase : public CKSWrapperCore {
 public:
  // propertySetId: string id of the property-set name of the model class. module: the module object the object is
  // made for (its live-object counter becomes the object's counter until the object is bound to a section); may
  // be null.
  CKSEDMBase(LONG propertySetId, IUnknown* module);

  LONG PropertySetId() const { return static_cast<LONG>(CKSWrapperCore::PropertySetId()); }
  IUnknown* Module() const { return module_.Get(); }

  // The model object of the object with that ID in this section, asked for iid. E_UNEXPECTED raised without a
  // section, E_INVALIDARG for a null out pointer, KSOM_E_OBJECTWASDELETED raised for an object marked deleted.
  HRESULT OpenObjectById(REFGUID id, REFIID iid, void** out);
  // The document interface of the object a VARIANT holds (VT_DISPATCH / VT_UNKNOWN, also by reference). E_POINTER
  // raised for another type or an empty object; the object's own failure taken over when it is no document.
  HRESULT GetDocumentOfVariant(const VARIANT* value, IUnknown** document);
  // The internal face of the persistent object a VARIANT stands for (KsGetPersistentObjectOfVariant, with this
  // object as the repository). E_POINTER raised for a null out pointer.
  HRESULT GetInternalObjectOfVariant(const VARIANT* value, IInternalKSObject** object);
  // The class of the section's meta store named by the model's text of nameId. E_UNEXPECTED raised without a
  // section or for an id without text; the meta store's failure taken over when it has no such class. The name
  // comes from the program's own table, never a language library: class names are not translated.
  HRESULT GetMetaClass(UINT nameId, IKSClass** cls);
  // The persistent object of the section's meta store (counted). E_UNEXPECTED raised without a section,
  // E_INVALIDARG when the section has no meta store.
  HRESULT GetMetaStoreObject(IUnknown** object);

  // A text kept as a byte array (VT_ARRAY | VT_UI1) of its UTF-16 units with the terminator; VT_NULL reads as "".
  // A stored array without a whole, terminated text raises E_UNEXPECTED.
  HRESULT GetPropertyBinaryString(UINT nameId, BSTR* value);
  HRESULT PutPropertyBinaryString(UINT nameId, const OLECHAR* value);
  // Writes VT_NULL.
  HRESULT ClearProperty(UINT nameId);

  // S_OK for a name that follows the name rules (KsNameRules.h), or that equals the bound object's display name
  // ignoring case (a rename that changes only the case); else KSOM_E_INVALIDNAME raised with the name.
  HRESULT ValidateName(const OLECHAR* name);
  // The document-lock check is the wrapper core's CheckDocumentLock(object, callerHr, locked), in the vault
  // server's form.

  // Properties by full name ("<property set>.<property>"), read in the object's own context and written with the
  // given mode (element type) and own flag. The readers raise E_POINTER for a null out pointer; a boolean that is
  // not VT_BOOL reads as 0; a text of VT_NULL reads as "", of another type raises E_UNEXPECTED.
  HRESULT GetNamedBoolProperty(const OLECHAR* name, VARIANT_BOOL* value);
  HRESULT GetNamedStringProperty(const OLECHAR* name, BSTR* value);
  HRESULT SetNamedBoolProperty(const OLECHAR* name, LONG value, LONG mode, LONG own);
  HRESULT SetNamedStringProperty(const OLECHAR* name, const OLECHAR* text, LONG mode, LONG own);

  // ---- Names, privileges and parent links
  // Whether another object than object (a persistent object) carries name as display name under object's parent.
  // The parent is object's first unique parent over linkClasses[0..count); none: S_OK. The children of that parent
  // are searched over every one of the classes. Taken: callerHr raised with the parent's display name and the name
  // as inserts (the message names the folder, then the name). The name must first pass ValidateName.
  HRESULT CheckNameUnique(IUnknown* object, LONG count, const GUID* linkClasses, const OLECHAR* name,
                          HRESULT callerHr);
  // The same without ValidateName, for internal names.
  HRESULT CheckNameUniqueUnvalidated(IUnknown* object, LONG count, const GUID* linkClasses, const OLECHAR* name,
                                     HRESULT callerHr);
  // Renames the bound object: S_FALSE and nothing written when newName equals the display name exactly (case
  // counts); else CheckNameUnique, then (unless checkOnly) the new display name is written. *changed (may be null)
  // tells whether the names differ; a display name that cannot be read counts as different.
  HRESULT Rename(LONG count, const GUID* linkClasses, const OLECHAR* newName, HRESULT callerHr, BOOL checkOnly,
                 BOOL* changed = nullptr);
  // Gives the bound object (new, to be filed under parent over linkClass) its internal and display names. A
  // non-empty name is taken for both and must be free among parent's children (else callerHr raised with it).
  // Without a name, parent proposes names built on the texts of internalBaseId and displayBaseId until both are
  // free; after kMaxNamingRounds proposals that are all taken, callerHr is raised with the display base.
  HRESULT AssignName(const OLECHAR* name, HRESULT callerHr, UINT internalBaseId, UINT displayBaseId,
                     REFGUID linkClass, IUnknown* parent);
  static constexpr int kMaxNamingRounds = 1000;
  // Whether the caller holds privilege on object (a persistent object), qualified by flags as the object layer's
  // role-based check takes them. E_POINTER raised for a null out pointer, E_INVALIDARG for a null object.
  HRESULT HasPrivilege(IUnknown* object, const OLECHAR* privilege, LONG flags, VARIANT_BOOL* granted);
  // The same, qualified by context (a document type or another object of the section; bit 0 of flags is set).
  HRESULT HasPrivilegeInContext(IUnknown* object, const OLECHAR* privilege, LONG flags, IUnknown* context,
                                VARIANT_BOOL* granted);
  // HasPrivilege on the bound object: *granted 1 or 0.
  HRESULT IsPrivilegeGranted(const OLECHAR* privilege, LONG flags, int* granted);
  // S_OK when granted; else callerHr raised with " ; <privilege>" appended to its description.
  HRESULT CheckPrivilege(const OLECHAR* privilege, LONG flags, HRESULT callerHr);
  HRESULT CheckPrivilegeOn(IUnknown* object, const OLECHAR* privilege, LONG flags, HRESULT callerHr);
  // S_OK when granted in context; else callerHr raised.
  HRESULT CheckPrivilegeInContext(IUnknown* object, const OLECHAR* privilege, LONG flags, IUnknown* context,
                                  HRESULT callerHr);
  // CheckPrivilegeInContext on the object whose privileges govern the section's current context: the object of
  // that context (a user context stands for its parent context), or object itself in the root context.
  // E_UNEXPECTED raised without a section.
  HRESULT CheckPrivilegeOnSectionObject(IUnknown* object, const OLECHAR* privilege, LONG flags, IUnknown* context,
                                        HRESULT callerHr);
  // Whether object (a persistent object) is held by a waiting list (its one parent over kWaitingListLink).
  // *linked (may be null) 1 or 0. Held: callerHr is returned (raised when it is a failure); not held: S_OK.
  HRESULT HasParentLink(IUnknown* object, HRESULT callerHr, LONG* linked = nullptr);
  // HasParentLink on the bound object, then on the object model wraps; the first failure is returned.
  HRESULT CheckParentLinks(IUnknown* model, HRESULT callerHr);

  // ---- Texts and arrays
  // "<prefix>_<text>" into *out. E_POINTER raised for a null out pointer.
  HRESULT JoinNames(const OLECHAR* prefix, const OLECHAR* text, BSTR* out);
  // "<prefix>_<internal name of object>" (a persistent object) into *out; the object's failure is taken over.
  HRESULT JoinWithInternalName(const OLECHAR* prefix, IUnknown* object, BSTR* out);
  // The format's inserts filled in a new BSTR of exactly the text's length (the platform's wide printf; "%n" and
  // unknown conversions are refused with E_INVALIDARG). The format of FormatStringFromId is the text of formatId
  // (the language library's, else the program's own; neither: E_UNEXPECTED raised).
  HRESULT FormatString(const OLECHAR* format, BSTR* out, ...);
  HRESULT FormatStringFromId(UINT formatId, BSTR* out, ...);
  // The objects of collection (an object query) as their brace ID texts: VT_ARRAY | VT_VARIANT of VT_BSTR, zero-based,
  // in the collection's order. E_POINTER raised for a null out pointer, E_UNEXPECTED without a section,
  // E_INVALIDARG for a null collection; *out is VT_EMPTY unless the whole array was made.
  HRESULT GetCollectionAsArray(IUnknown* collection, VARIANT* out);

  // Object, link and view operations
  // A new table-view collection of the section (KsGetTableViewCollection) filled with the members of query (an
  // object query) and the columns of columns (may be null) in the order sort gives; with contextMode nonzero its
  // items are the host objects of their rows' contexts. E_UNEXPECTED raised without a section, E_POINTER for a null
  // out pointer; the object layer's failures taken over.
  HRESULT QueryTableView(IUnknown* query, IUnknown* columns, LONG sort, LONG contextMode,
                         IKSTableViewROCollection** view);
  // The project copy's active status ("ICProjectCopyPropertySet._ACTIVESTATUS") of object: 0 while unset.
  // E_POINTER raised for a null argument, E_UNEXPECTED for a value of another type than a 32-bit number.
  HRESULT GetProjectCopyActiveStatus(IUnknown* object, LONG* status);
  // Writes object's workflow project ("__WORKFLOW_PROJECT"): the braced ID text of projectId as section formats
  // it, or VT_NULL for the null ID. E_POINTER raised for a null object or section.
  HRESULT SetWorkflowProject(IUnknown* object, IUnknown* section, REFGUID projectId);
  // *same 1 when the name of context (null: section's current context) equals the section's user name, ignoring
  // case (the user's own context), else 0. E_POINTER raised for a null section or out pointer.
  HRESULT IsSameObject(IUnknown* section, IKSContext* context, LONG* same);

  // Field-path levels
  // Applies icon (-1: the level's own) to the folders filed under level, a persistent object, as the object layer
  // does (KsApplyLevelIconIndex of the shared object base).
  HRESULT ApplyLevelIconIndex(IUnknown* section, IUnknown* level, LONG icon);

  // Refreshing a persistent object
  // Has object (any face of a persistent object) evaluate the caller's access and role-based rights on it again,
  // after its security or role assignments changed. E_POINTER raised for a null object; the object's failure
  // taken over.
  HRESULT CallObjectMethod91(IUnknown* object);

 protected:
  ~CKSEDMBase() override;
  // Called by each model class's constructor: dispatch through the model's type library for its main interface
  // (calls made on target), and errors reported under that interface with the vault server's messages.
  void InitModelClass(REFIID mainIid, void* target);

 private:
  HRESULT ReadNamed(const OLECHAR* name, VARIANT* value);
  HRESULT WriteNamed(const OLECHAR* name, const VARIANT& value, LONG mode, LONG own);

  ComPtr<IUnknown> module_;
};

}  // namespace edm
