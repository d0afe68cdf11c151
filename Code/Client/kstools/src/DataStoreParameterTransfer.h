// Moves a data store's settings between the vault server's parameter objects and the service parameter arrays
// (read: server to arrays; write: arrays to server, only the names the main array holds). One object serves one
// transfer; it holds the server's interfaces it asked for until it is destroyed.
//
// Steps, in order: the parameter object (required) and its faces; the backup location alone (when asked; a
// failure ends the transfer); the general values (a failure of the last write that ran ends the transfer); the root
// path (read only); then, with a main array, the cache, extended memory, full-text (mask bit 0), audit (bits 1, 2)
// and engine cache values, and the engine group of the data store's engine when everything so far succeeded.
// A failing single value does not stop the transfer, but a value that could not be written makes the transfer fail
// with that value's result (the first such), so a caller never hears of success with settings left unwritten.
#pragma once

#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>

class DataStoreParameterTransfer {
 public:
  // server: the vault server's automation face. main and root may be null; error may be null.
  DataStoreParameterTransfer(DKSServer* server, LPCWSTR dataStore, bool write, VARIANT* main, VARIANT* root,
                             LONG mask, IErrorInfo** error);
  // Runs the transfer; backupLocation (may be null) is read into (a new BSTR the caller frees) or written from.
  HRESULT Run(BSTR* backupLocation);

 private:
  HRESULT OpenFaces();
  HRESULT TransferBackupLocation(BSTR* location);
  HRESULT TransferGeneral();
  void TransferCache();
  void TransferExtendedMemory();
  void TransferFullText();
  void TransferAudit();
  // Writes the audit trail and notification connection through auditing, the server face iid.
  template <class Face>
  void WriteAudit(Face* auditing, REFIID iid);
  HRESULT TransferQuarrystore();
  HRESULT TransferSqlServer();
  HRESULT TransferSqlServerFirstForm();
  HRESULT TransferOracle();
  HRESULT SqlEngineParameters(ComPtr<IKSMSSQLEngineParameters>& engine);
  HRESULT TransferAccount(IDispatch* engine, REFIID iid, BSTR key);
  HRESULT ChangeEnginePassword(IDispatch* engine, REFIID iid, BSTR key);

  // One value: read from get into the main array, or written through put when the main array holds it (put null:
  // read only). The call's result (S_OK when nothing was to be done).
  template <class Face>
  HRESULT Number(Face* face, const char16_t* name, HRESULT (Face::*get)(LONG*), HRESULT (Face::*put)(LONG));
  template <class Face>
  HRESULT Flag(Face* face, const char16_t* name, HRESULT (Face::*get)(VARIANT_BOOL*),
               HRESULT (Face::*put)(VARIANT_BOOL));
  template <class Face>
  HRESULT Text(Face* face, const char16_t* name, HRESULT (Face::*get)(BSTR*), HRESULT (Face::*put)(BSTR),
               bool substitute, VARIANT* array = nullptr);
  // On a read, the engine's server or instance name (the key of its engine parameters) and the data store's index
  // and log paths, the same three values for every engine group.
  template <class Face>
  void ReadEnginePlaces(Face* group, const char16_t* keyName, HRESULT (Face::*getKey)(BSTR*));

  // The main array's integer / string of name; false when absent.
  bool Present(const char16_t* name) const;
  LONG IntegerOf(const char16_t* name, LONG absent) const;
  BSTR TextOf(const char16_t* name) const;  // inside the array; null when absent
  // The error object of a failed call, and a write's failure remembered.
  HRESULT Checked(IUnknown* face, REFIID iid, HRESULT hr);
  HRESULT Written(IUnknown* face, REFIID iid, HRESULT hr);

  DKSServer* server_;
  BStr dataStore_;
  bool write_;
  VARIANT* main_;
  VARIANT* root_;
  LONG mask_;
  IErrorInfo** error_;
  HRESULT writeFailure_ = S_OK;
  ComPtr<IKSGenericParameters> general_;
  ComPtr<IKSGenericParameters2> cache_;
  ComPtr<IKSGenericParameters3> fullText_;
  ComPtr<IKSGenericParameters4> extended_;
};
