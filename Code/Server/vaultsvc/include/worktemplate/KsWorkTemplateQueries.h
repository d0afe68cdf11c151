// Set queries over the work-area state machine and the template hierarchy: the checks of templates walk the
// store's link indexes a whole set at a time (a step from every object of a set over one link class, unions,
// differences, property filters, counts) instead of opening the objects one by one.
//
// A query the engine yields no set for is an empty set here (a null query): steps from it, filters of it and its
// count give the empty set and 0. Failures are taken over on the wrapper's error object and returned.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>

#include <vector>

namespace edm {

using KsQuery = ComPtr<IKSObjectQuery>;

// The set holding object (a persistent object) alone.
HRESULT KsQueryOfObject(CKSEDMBase& wrapper, IUnknown* object, KsQuery& out);
// The objects linked below (Down) or above (Up) the set's objects over link; flag is the store flag of the step.
HRESULT KsStepDown(CKSEDMBase& wrapper, const KsQuery& set, REFGUID link, LONG flag, KsQuery& out);
HRESULT KsStepUp(CKSEDMBase& wrapper, const KsQuery& set, REFGUID link, LONG flag, KsQuery& out);
// a united with b, a without b.
HRESULT KsUnite(CKSEDMBase& wrapper, const KsQuery& a, const KsQuery& b, KsQuery& out);
HRESULT KsSubtract(CKSEDMBase& wrapper, const KsQuery& a, const KsQuery& b, KsQuery& out);
HRESULT KsIntersect(CKSEDMBase& wrapper, const KsQuery& a, const KsQuery& b, KsQuery& out);
// The objects of the set whose property at path equals value.
HRESULT KsFilterEqual(CKSEDMBase& wrapper, const KsQuery& set, const OLECHAR* path, const VARIANT& value, LONG flag,
                      KsQuery& out);
HRESULT KsCountOf(CKSEDMBase& wrapper, const KsQuery& set, LONG* count);

// The objects linked to object over link, below it (children) or above it (parents), opened in the wrapper's
// section, in the order of the links.
// The model object of the object that the reference text names in the wrapper's section (the wrapper its class
// names), asked for iid.
HRESULT KsOpenModelObject(CKSEDMBase& wrapper, const OLECHAR* reference, REFIID iid, void** out);

HRESULT KsLinkedObjects(CKSEDMBase& wrapper, IKSObject* object, REFGUID link, bool parents,
                        std::vector<ComPtr<IKSObject>>& out);

}  // namespace edm
