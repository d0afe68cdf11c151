// Whether linking the rows of a query to one object may be left to the object layer in one call ("UseBulkLink", a
// DWORD of the product's "OML" key; nonzero: yes). The process reads it at its first link transfer and keeps it;
// while the key is missing nothing is kept and it is looked for again at the next transfer.
//
// Threads: any.
#pragma once

namespace edm {

// The process's setting (read as above).
bool KsUseBulkLink();

}  // namespace edm
