// Set operations on object queries that the search code repeats: union, intersection and difference, the empty
// query, and a query of given object IDs. Failures are raised on error (the caller's wrapper) or taken over from
// the query that failed; a step that yields no query is E_UNEXPECTED, so that no search silently loses a step.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObjectQuery.h>

#include <vector>

class CKSError;
struct IKSInternalSection;

namespace edm {

enum class KsSetOperation { Unite, Intersect, Subtract };

// left op right into *result (a new query with the caller's reference).
HRESULT KsCombineQueries(CKSError& error, IKSObjectQuery* left, IKSObjectQuery* right, KsSetOperation op,
                         IKSObjectQuery** result);
// An empty query of the same section and store as like.
HRESULT KsEmptyQueryLike(CKSError& error, IKSObjectQuery* like, IKSObjectQuery** result);
// The IDs of the objects of query, in its order, appended to *ids.
HRESULT KsIdsOfQuery(CKSError& error, IKSObjectQuery* query, std::vector<GUID>* ids);
// A query of section holding the objects of ids that the store knows (others are passed over), in that order;
// like gives the store.
HRESULT KsQueryOfIds(CKSError& error, IUnknown* section, IKSObjectQuery* like, const std::vector<GUID>& ids,
                     IKSObjectQuery** result);
// The objects below (down) or above (!down) the query's objects over link, in the query's context path or, with
// allContexts, at every context level.
HRESULT KsStepLink(CKSError& error, IKSObjectQuery* from, REFGUID link, bool down, bool allContexts,
                   IKSObjectQuery** result);

// The objects among all whose class a type of types links over classLink (a document type's class, a folder
// type's class), found by their classes in all's engine set. section: the queries' section.
HRESULT KsInstancesOfTypes(CKSError& error, IUnknown* section, IKSObjectQuery* types, REFGUID classLink,
                           IKSObjectQuery* all, IKSObjectQuery** instances);

// The objects of query changed after since: their content-index mark ("_FTUPDATED") or their modification time
// ("KSFSObjectPropertySet._MODIFIED", the stored path of the coded "_PET1_LOCAL_MODIFIED") is later.
HRESULT KsChangedSince(CKSError& error, IKSObjectQuery* query, DATE since, IKSObjectQuery** changed);

// The objects of start and every object below them over link at any depth, walked one level at a time (in the
// query's context path or, with allContexts, at every level) until a level adds nothing new, so a cycle of links
// ends the walk.
HRESULT KsSubtree(CKSError& error, IKSObjectQuery* start, REFGUID link, bool allContexts, IKSObjectQuery** tree);

}  // namespace edm
