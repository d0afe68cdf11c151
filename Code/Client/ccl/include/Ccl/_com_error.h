// _com_error: the one exception the control library throws. It carries a failure HRESULT and, optionally, the
// error object that describes it. Catchers read the texts through Description() and Source(), which hand out
// new BSTRs (null when there is no error object or it has no such text).
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

CV_BEGIN_EXPORTS

struct IErrorInfo;

class _com_error {
 public:
  // Takes a new reference on info (the caller keeps its own); info may be null.
  explicit _com_error(HRESULT hr, IErrorInfo* info = nullptr);
  _com_error(const _com_error& other);
  _com_error& operator=(const _com_error& other);
  ~_com_error();

  HRESULT Error() const { return hr_; }
  // The error object, not referenced for the caller (valid while this object lives); null when none.
  IErrorInfo* ErrorInfo() const { return info_; }
  // New BSTRs the caller frees; null without an error object or text.
  BSTR Description() const;
  BSTR Source() const;

 private:
  HRESULT hr_;
  IErrorInfo* info_;  // one reference owned
};

// Throws _com_error for a failure code with the thread's error object (taken from the thread); nothing for success.
void CcThrowIfFailed(HRESULT hr);
// Throws _com_error E_OUTOFMEMORY when p is null.
void CcThrowIfNull(const void* p);

CV_END_EXPORTS
