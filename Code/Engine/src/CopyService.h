// The item copy service of a transaction (IKSItemCopyService's Copy; its stream-version operations belong to
// the stream service and answer E_NOTIMPL here).
//
// Copy(source, new, base moment, levels, current moment, target level): the new item gets the source's class
// and state word; its attributes are the source's as seen through the levels at the base moment (0 = the
// transaction's read moment), each written with its mode at the target level (GUID_NULL = context-free) and
// stamped by the transaction's commit; the source's content streams are copied to the new ID first, so a full
// disk fails the copy before anything enters the transaction. Links are not copied.
// Errors: source missing -> KSCI_E_NOOBJECT; new ID in use -> E_INVALIDARG; history-mode transaction ->
// E_ACCESSDENIED; full disk -> STG_E_MEDIUMFULL (the new ID's streams removed again).
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

#include <string>

class StoreTransaction;
struct IUnknown;

// owner: the COM object that owns transaction (a reference is held for the service's life, so the transaction
// outlives it). streamRoot: the data store's stream root (Linux path; empty = no streams). The caller owns *ppv.
HRESULT CopyServiceCreate(IUnknown* owner, StoreTransaction* transaction, const std::string& streamRoot,
                          REFIID iid, void** ppv);
