// The work-package room's makers: work packages and work lists over contexts, and the documents of a context path,
// for the other rooms and the server, handed out through their interfaces (the classes stay the room's own).
// Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsWorkPackage.h>

struct IKSContext;
struct IKSSection;

class CKSError;

namespace edm {

// Query flags of KsQueryDocumentsByContextPath.
struct KsContextPathQuery {
  static constexpr LONG kAllContexts = 0x01;  // the objects of every context, not only the section's
  static constexpr LONG kWithOwnPath = 0x02;  // the path itself too, not only the paths below it
  static constexpr LONG kParentPath = 0x04;   // the section's path cut at its last "\" first
  static constexpr LONG kNoRowLimit = 0x08;   // kept for callers: the object layer's queries have none
  static constexpr LONG kNoPath = 0x10;       // every document that has a context path
  static constexpr LONG kWholeStore = 0x20;   // start from the whole data store instead of the section
};

// The documents (objects with a context path) of section whose context path lies below section's context path, or
// is it (KsContextPathQuery::kWithOwnPath). For the main area ("\" or empty): every document with a context path,
// or (without kWithOwnPath) every one whose path is not "\". E_POINTER for a null out pointer.
HRESULT KsQueryDocumentsByContextPath(CKSError& error, LONG flags, IKSSection* section, IKSObjectQuery** documents);
// A work package bound to context; a failed binding releases it and is returned.
HRESULT KsMakeWorkPackage(IUnknown* module, IKSContext* context, IKSWorkPackage4** out);
// A work list bound to context; a failed binding releases it and is returned.
HRESULT KsMakeWorkList(IUnknown* module, IKSContext* context, IKSWorkList4** out);
// The class factories' creations: an unbound work package or work list asked for iid; never aggregated.
HRESULT KsCreateWorkPackageInstance(IUnknown* outer, REFIID iid, void** out);
HRESULT KsCreateWorkListInstance(IUnknown* outer, REFIID iid, void** out);
// The rule for imported documents of workPackage (made by KsMakeWorkPackage), read, or written as one the given
// work isolation mode takes (0 or 1 while isolated, 0, 2 or 3 otherwise; else E_INVALIDARG raised): the
// repository gives the mode of the vault's root work area, which its own switch sets.
HRESULT KsWorkPackageOnImportDocument(IKSWorkPackage4* workPackage, LONG* onImport);
HRESULT KsPutWorkPackageOnImportDocumentUnder(IKSWorkPackage4* workPackage, VARIANT_BOOL isolated, LONG onImport);

}  // namespace edm
