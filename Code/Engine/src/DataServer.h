// The data server: the engine's class {B34AA9A8-B4A7-11D0-A75B-002018345407} for one data store, created in
// process by the object layer for IKSDataServer and its later faces (import, rename, maintenance).
//
// States: Unbound --Open--> Bound --Close / Release--> Unbound. Maintenance (CreateDatabase, Delete, Restore,
// Rename, Check) works on the database that the key path names, whatever the binding; the calling object's own
// binding to that database is released first, and any other holder in this process (another data server, a
// transaction) makes the operation fail with KSCI_E_DB_LOCKED; from then to its end the operation holds the
// database closed in this process (opens of it answer KSCI_E_DB_LOCKED). PrepareBackup, Compact, BeginTransaction
// and NewEngineQuery need a binding (else E_UNEXPECTED).
//
// Every failure sets error information. Methods may be called from any thread; the binding is guarded.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

#include <memory>
#include <string>

class StoreTransaction;
struct IUnknown;

// Class factory entry: makes a data server (no aggregation); the caller owns *ppv.
HRESULT DataServerCreate(IUnknown* outer, REFIID iid, void** ppv);

// The transaction object that BeginTransaction and JoinTransaction hand out is built by the engine's
// transaction source (TransactionObject.cpp defines these two).
//   EngineWrapTransaction: takes transaction over and returns its COM object (answering the transaction and
//   service-provider interfaces) in *out, owned by the caller. streamRoot: the data store's stream root
//   (Linux path; empty = none), for the stream and item copy services the transaction hands out.
//   EngineTransactionOf: the StoreTransaction behind a transaction object made by EngineWrapTransaction
//   (null for anything else); no reference is added.
HRESULT EngineWrapTransaction(std::unique_ptr<StoreTransaction> transaction, const std::string& streamRoot,
                              IUnknown** out);
StoreTransaction* EngineTransactionOf(IUnknown* transactionObject);
