// Descriptor tables of the privileges that belong to configuration objects rather than to the vault as a whole
// (the vault-wide lists and the secured classes' tables are the registration's, KsSchemaTables.h).
#pragma once

#include "edm/KsSchemaTables.h"

#include <cstddef>

namespace edm {

// The 44 document privileges a document type can hold copies of (each copy's key qualified by the type's internal
// name); all of document-type-security value 2.
extern const KsPrivilegeDescriptor kKsDocumentTypePrivilegeDescriptors[];
extern const size_t kKsDocumentTypePrivilegeDescriptorCount;

}  // namespace edm
