// The database of a server data store ("Datastorename") as a whole: whether it exists, and making and dropping it
// for a data store whose settings ask the engine to create its database. These statements run on the server's
// maintenance database ("postgres"), connected as the process with the data store's account, since a database
// cannot be made or dropped from inside itself; CREATE and DROP DATABASE run outside any transaction.
//
// The database name is account.database, checked against PgIdentifier's pattern and quoted as an identifier.
// Errors as PgConnection's, with error information; a name off the pattern -> E_INVALIDARG.
#pragma once

#include "PgConnection.h"

// Whether the database account.database exists on account.server.
HRESULT PgDatabasePresent(const PgAccount& account, bool* present);
// Makes the database account.database, owned by the account, unless it exists; *created tells whether this call
// made it (a database made at the same time by another caller counts as existing).
HRESULT PgCreateDatabase(const PgAccount& account, bool* created);
// Drops the database account.database. It must not be in use: the server waits a few seconds for sessions that
// are ending, then refuses (KSCI_E_SQL_ERROR).
HRESULT PgDropDatabase(const PgAccount& account);
