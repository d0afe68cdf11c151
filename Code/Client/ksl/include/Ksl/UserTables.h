// KSL user and group tables: the users (all, or the members of one group) and the groups of a vault server's user
// database as two-dimensional VARIANT tables (CcVariant: dimension 1 the columns, dimension 2 the rows), the form
// the console's user pages list and search (CcVariant::FindRow finds an account in column 1).
//
// The user table has 18 columns. The user database's own table of users (its collection's name table) gives the
// user number and the user's name; those fill columns 0 and 1, column 2 (the display name) repeats column 1, and
// column 11 (a VT_I4 set of flags) is 0. The other columns stay VT_EMPTY: this user database keeps no further
// values in its table. A database table with more columns fills them by MapUserColumn.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>

struct IUnknown;

namespace KSL {

constexpr int KS_USER_COLUMNS = 18;
constexpr int KS_GROUP_COLUMNS = 4;

// Flags of GetUsers and GetGroups.
constexpr DWORD KS_TABLE_THROW = 0x10000000;   // a failure is thrown as a COM error instead of returned
constexpr DWORD KS_USERS_SHORT = 0x100;        // only columns 0, 1, 2 and 11
constexpr DWORD KS_USERS_COLUMN4 = 0x8;        // also column 4
constexpr DWORD KS_USERS_COLUMN5 = 0x4;        // also column 5

// Bits of the user table's column 11.
constexpr LONG KS_USER_FLAG_1 = 1;
constexpr LONG KS_USER_FLAG_4 = 4;
constexpr LONG KS_USER_FLAG_8 = 8;

// The column of the user database's table that lands in column k of a user table (k up to 21: columns 19 to 21
// are the sources of column 11's flags); -1 for a k without one.
CV_EXPORT int MapUserColumn(int k);

// The user database is found from source: the user database itself, a server (its user database object), or a
// repository (its server's). E_NOINTERFACE when none is reachable.
// Fills *users (cleared first) with every user, or with the members of group when that is a non-empty name. S_FALSE
// when there are none; a failure leaves what was filled.
CV_EXPORT HRESULT GetUsers(IUnknown* source, const OLECHAR* group, VARIANT* users, DWORD flags = 0);
// Fills *groups (cleared first): column 0 the group number (VT_I4), 1 its name, 2 its SID text, 3 its comment.
// S_FALSE when there are none; a group that cannot be read ends the table and its failure is returned.
CV_EXPORT HRESULT GetGroups(IUnknown* source, VARIANT* groups, DWORD flags = 0);

}  // namespace KSL
