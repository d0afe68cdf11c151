// A vault opened through the repository of a vault server for one setting: open, act, close. The open's failure is
// returned without a close; the close keeps or discards what was changed as the caller says, its own result is
// ignored.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

#include <functional>

struct IErrorInfo;
struct IKSDocumentRepository;

enum class VaultClose { Discard, Keep, KeepOnSuccess };

struct VaultOpening {
  bool momentMissing = false;  // the moment marked as missing instead of empty (both: the current state)
  bool openFlag = true;
  VaultClose close = VaultClose::Keep;
};

class VaultSession {
 public:
  using Action = std::function<HRESULT(IDispatch* repository)>;

  static HRESULT Run(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, const VaultOpening& opening,
                     IErrorInfo** error, const Action& action);
  // Run with the opened repository's own face; the action's result takes the thread's error object with the
  // repository's IID, whichever object of the vault failed.
  using RepositoryAction = std::function<HRESULT(IKSDocumentRepository* repository)>;
  static HRESULT RunOnRepository(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, const VaultOpening& opening,
                                 IErrorInfo** error, const RepositoryAction& action);

  // A property of the repository's face iid, reached through that dual face's dispatch: get into *value or put
  // value. The call's error object is taken with errorIid (GUID_NULL: iid).
  static HRESULT Get(IDispatch* object, REFIID iid, const char16_t* name, VARIANT* value, IErrorInfo** error,
                     REFIID errorIid = GUID_NULL);
  static HRESULT Put(IDispatch* object, REFIID iid, const char16_t* name, VARIANT value, IErrorInfo** error,
                     REFIID errorIid = GUID_NULL);
  // The face iid of object; E_NOINTERFACE when it has none.
  static HRESULT Face(IUnknown* object, REFIID iid, IDispatch** face);
};
