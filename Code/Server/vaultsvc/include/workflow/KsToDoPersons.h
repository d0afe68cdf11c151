// Person lists of the configurable workflows: the to-do persons and the managers of a document (or of a project
// folder) are account names kept in one text, "*" before each name and after the last when there are two or more
// ("*a*b*"), the name alone for one, "" for none. Readers split at every "*" and skip empty pieces, so the framed
// and the bare form of one name read alike. Names compare without regard to case.
//
// Clients pass persons as one BSTR or a one-dimensional array of BSTRs (each also by reference); VT_EMPTY and
// VT_ERROR (an omitted argument) give none. A name is refused when it is empty or holds "*" (it would read back as
// several persons) or a control character. Lists are returned as VT_EMPTY (none), VT_BSTR (one) or a zero-based
// VT_ARRAY | VT_BSTR (several, in stored order).
//
// Failures are raised on the given error object (which may be null) and returned.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string>
#include <vector>

class CKSError;

namespace edm {

// Whether persons are given: present and neither VT_EMPTY nor VT_ERROR.
bool KsPersonsGiven(const VARIANT* persons);
// The names of persons in their order, as given (none for an empty array). E_INVALIDARG for another type or an array
// of another dimension.
HRESULT KsPersonNames(CKSError* error, const VARIANT* persons, std::vector<std::u16string>* names);
// Validates a persons argument: at least one person; every name with allowArray; with it clear only the first
// person counts (the callers keep that one alone).
HRESULT KsCheckToDoPersonVariant(CKSError* error, const VARIANT* persons, bool allowArray);
// The only or first person.
HRESULT KsGetFirstToDoPerson(CKSError* error, const VARIANT* persons, BSTR* name);
// The list text of persons, sorted ascending without regard to case, each name once ("" for an empty array).
HRESULT KsJoinToDoPersons(CKSError* error, const VARIANT* persons, BSTR* text);
// The list text of names in the given order (framed for two or more).
std::u16string KsJoinPersonList(const std::vector<std::u16string>& names);
// The names of a list text (empty pieces skipped).
std::vector<std::u16string> KsSplitPersonList(std::u16string_view text);
// Removes every occurrence of name from *list, keeping the order of the others.
HRESULT KsRemoveToDoPerson(CKSError* error, const OLECHAR* name, BSTR* list);
// The names of a list text as a VARIANT (*out must be VT_EMPTY).
HRESULT KsSplitToDoPersons(CKSError* error, const OLECHAR* text, VARIANT* out);

}  // namespace edm
