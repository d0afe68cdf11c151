// Reading a search query's settings for a search: what the document search needs of a stored, shared or
// transient search query (or any filter that answers IKSSearchQuery, such as a document interlock), gathered
// through the query's interfaces only, so that every implementation is read the same way.
#pragma once

#include "KsSearchDefinition.h"

class CKSError;
struct IKSSection;

namespace edm {

// Fills *definition from query: its property filters (a stored query's read from its object's links in section,
// the section that runs the search), document types (read from the stored object's links by the search, or
// listed here for a query without a persistent object), switches, name pattern, and, where the
// query answers them, search area, changed-since date and hybrid-parts switch. A query that answers
// IKSGlobalSearchQuery is a shared one. E_INVALIDARG raised for a null query or one that is no search query; the
// query's failures taken over.
HRESULT KsReadSearchDefinition(CKSError& error, IKSSection* section, IUnknown* query,
                               KsSearchDefinition* definition);

}  // namespace edm
