// The names of new users and groups as an administrator types them. A user's name is the one rule wherever it is
// made or changed (New User, the selection dialog, the To-Do List page): letters of any language, digits, blank,
// "$", "-", ".", "_" and the at sign, from the first letter on, at most 2000 characters. A text that the rule
// changes is offered again in its cleaned form; a name that cannot be a file name is refused with a message.
#pragma once

#include <Base/CString.h>

class QWidget;

CString KsFilterUserName(const CString& text);
// Asks until a valid user name is given (true, *name set) or the administrator cancels (false).
bool KsAskNewUserName(QWidget* owner, CString* name);
// The same for a group: the text is taken as typed, without blanks at its ends.
bool KsAskNewGroupName(QWidget* owner, CString* name);
