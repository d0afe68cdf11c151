// Creating the host object a vault names by text: the vault's host, its meta store's host and its contexts'
// hosts are classes chosen by a class ID text or a ProgID stored in the vault.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>

class CKSError;

// Creates the class that text names (a braced class ID text, else a ProgID) for iid into *out (the caller's
// reference; null on failure). KSOM_E_CLASSNOTREGISTERED with text as insert when it names no class (the empty
// text names none); a failed creation is raised with its own HRESULT and then KSOM_E_CANNOTCREATEINSTANCE with
// text, both descriptions kept.
HRESULT KsCreateHostInstance(CKSError& error, const OLECHAR* text, REFIID iid, void** out);
