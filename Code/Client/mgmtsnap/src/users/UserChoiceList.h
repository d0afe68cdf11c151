// A drop-down list of the users of the user table with "<Not assigned>" first, each entry carrying the user's id
// (-1 for none), as the pages choose a user for a field (who added or changed the user).
#pragma once

#include <Ccl/CcVariant.h>

#include <Base/Types.h>

class QWidget;

// Fills control (a combo box) from users (may be null: only "<Not assigned>") and selects the entry of id (the
// first entry when none has it).
void KsFillUserChoices(QWidget* control, const CcVariant* users, LONG id);
// The id of the selected entry; -1 for none or "<Not assigned>".
LONG KsChosenUser(QWidget* control);
// A user id value as the user object stores it: VT_I4, VT_NULL for a negative id.
VARIANT KsUserIdVariant(LONG id);
// The id of such a value; -1 when it is not VT_I4.
LONG KsUserIdOf(const VARIANT& value);
