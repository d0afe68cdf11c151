// The reference room's makers: its objects for the other rooms and the server, handed out through their
// interfaces (the classes stay the room's own). Threads: the calling apartment.
#pragma once

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>

#include <objsrv/KsomObjectQuery.h>
#include <vaultsvc/KsReference.h>

class CKSError;

namespace edm {

class CKSEDMBase;

// The reference types every vault has, made when missing.
enum class KsSystemDocRefType { kDerivedTo, kDerivedFrom, kReplacedBy, kReplacementFor, kMasterProjectCopy };

// A new configuration object bound to newObject and named below environment, as the environment's maker of its
// configuration objects (edm/KsModelCreation.h).
HRESULT KsMakeDocRefType(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                         const OLECHAR* name, IDispatch** out);
// The class factory's creation: an unbound reference type asked for iid; never aggregated.
HRESULT KsCreateDocRefTypeInstance(IUnknown* outer, REFIID iid, void** out);
// Gives type (this server's own model object, as the makers above and the reference lists hand out) the kind of a
// system reference type, which only the model itself gives.
HRESULT KsSetTypeOfDocRefType(IKSDocRefType5* type, LONG kind);
// The system reference type (made below the vault's meta store object, with its kind, when it is missing), asked
// for through wrapper's section and reported on its error object.
HRESULT KsGetSystemDocRefType(CKSEDMBase& wrapper, KsSystemDocRefType which, IKSDocRefType** type);
// The reference view of a stored query: a facet of owner (a persistent object) in section; module: the owner (its
// object counter).
HRESULT KsMakeDocRefView(IUnknown* module, IUnknown* section, IUnknown* owner, IKSDocRefView** out);
// query widened as view (made by KsMakeDocRefView) says: unchanged, with a new reference, while the view is off.
HRESULT KsApplyDocRefView(IKSDocRefView* view, IKSObjectQuery* query, IKSObjectQuery** result);
// The class factory's creation: an unbound reference asked for iid; never aggregated.
HRESULT KsCreateDocRefInstance(IUnknown* outer, REFIID iid, void** out);

}  // namespace edm
