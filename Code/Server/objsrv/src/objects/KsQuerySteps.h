// KsQuerySteps: the object-query steps the object-model routines take, over the query's interface chain (each
// step lives on the chain member that introduced it, so the functions ask the query for that member). Every
// result is a new query (counted); the asked query is left as it was. Failures are the query's own, with its
// error information left on the thread for the caller to take over.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>

struct IKSObjectQuery;

enum class KsRelation { Kind1, Kind2 };

// The objects related to the query's objects over linkKind, within the query's context levels, or over every
// context when allContexts is set.
HRESULT KsQueryRelated(IKSObjectQuery* from, REFGUID linkKind, KsRelation kind, bool allContexts,
                       IKSObjectQuery** query);
// The objects of both queries.
HRESULT KsQueryUnion(IKSObjectQuery* first, IKSObjectQuery* second, IKSObjectQuery** query);
