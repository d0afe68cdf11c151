// CKSError: the error object that every object of the library carries. It composes a message for a failure
// from the module error table (KsErrorTable.h), appends earlier messages when asked, takes over the error
// information of objects it called, writes listed codes to the event log and publishes the result as the
// calling thread's error information.
//
// It is a part of its owning object: the IUnknown of its IErrorInfo and ICreateErrorInfo parts forwards to the
// owner given at construction. Without an owner (a stand-alone error object, e.g. a member of a helper) it
// answers IUnknown, IErrorInfo and ICreateErrorInfo itself and its reference count is fixed: the embedding
// object decides its lifetime.
//
// Threads: an error object belongs to its owner and is used on the owner's apartment thread. Publishing sets
// the error information of the calling thread only.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>
#include <Com/StdInterfaces.h>

#include <cstdarg>

struct KsErrorTable;

// One insert of a message: a wide text ("%s") or an integer ("%d", "%ld"). Each is shown in the form the
// message asks for, so a caller can never make the formatting read a value of another type.
class KsInsert {
 public:
  KsInsert(const OLECHAR* text) : text_(text) {}  // NOLINT: implicit on purpose
  KsInsert(int value) : isNumber_(true), number_(value) {}
  KsInsert(long value) : isNumber_(true), number_(value) {}
  KsInsert(unsigned value) : isNumber_(true), number_(value) {}
  KsInsert(long long value) : isNumber_(true), number_(value) {}
  KsInsert(unsigned long value) : isNumber_(true), number_(static_cast<long long>(value)) {}
  bool IsNumber() const { return isNumber_; }
  const OLECHAR* Text() const { return text_; }
  long long Number() const { return number_; }

 private:
  const OLECHAR* text_ = nullptr;
  bool isNumber_ = false;
  long long number_ = 0;
};

// Whether a taken-over failure is also written to the event log (when its code is a logged one).
enum class KsLogging { IfListed, Never };

class CKSError final : public IErrorInfo, public ICreateErrorInfo {
 public:
  // owner: the object whose IUnknown the parts forward to, or null (not owned, not counted).
  explicit CKSError(IUnknown* owner = nullptr);
  ~CKSError();
  CKSError(const CKSError&) = delete;
  CKSError& operator=(const CKSError&) = delete;

  // Set by the owning class's constructor: the module table (not owned; null makes a bare error object that
  // cannot log or publish through ISupportErrorInfo) and the GUID reported with every error it raises.
  void SetErrorTable(const KsErrorTable* table) { table_ = table; }
  void SetInterfaceId(REFIID iid) { interfaceId_ = iid; }
  const KsErrorTable* ErrorTable() const { return table_; }
  const IID& InterfaceId() const { return interfaceId_; }
  HRESULT LastHResult() const { return lastHr_; }
  // The current description (owned by this object; null when there is none).
  const OLECHAR* Description() const { return description_; }
  IErrorInfo* ErrorInfoPart() { return static_cast<IErrorInfo*>(this); }

  // IUnknown (both parts): forwarded to the owner when there is one.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IErrorInfo: the text getters return a new copy that the caller frees, E_FAIL when the text is NULL,
  // E_OUTOFMEMORY when the copy fails; E_POINTER for a null out pointer.
  HRESULT GetGUID(GUID* pGUID) override;
  HRESULT GetSource(BSTR* pBstrSource) override;
  HRESULT GetDescription(BSTR* pBstrDescription) override;
  HRESULT GetHelpFile(BSTR* pBstrHelpFile) override;
  HRESULT GetHelpContext(DWORD* pdwHelpContext) override;

  // ICreateErrorInfo: S_OK, E_OUTOFMEMORY when a copy fails. SetSource and SetHelpFile keep the table's
  // shared text by pointer (never copied, never freed); any other text is copied.
  HRESULT SetGUID(REFGUID rguid) override;
  HRESULT SetSource(LPOLESTR szSource) override;
  HRESULT SetDescription(LPOLESTR szDescription) override;
  HRESULT SetHelpFile(LPOLESTR szHelpFile) override;
  HRESULT SetHelpContext(DWORD dwHelpContext) override;

  // Composes the message of hr with its inserts (pass u"???" for an insert the message does not fill),
  // publishes it and returns the result: hr, or, with append and a kept last HRESULT, that last HRESULT.
  // With append the new message comes first and the earlier description follows after " ; ".
  HRESULT Raise(HRESULT hr, int append = 0, KsInsert insert1 = u"???", KsInsert insert2 = u"???",
                KsInsert insert3 = u"???");
  // Raise(hr, 1) on a cleared object that holds description (null: none): the message of hr with description
  // following it, nothing older kept.
  HRESULT RaiseDescribed(HRESULT hr, const OLECHAR* description);
  // Takes over the error information of callee, which failed with hr. Returns hr, or the failure of
  // callee's ISupportErrorInfo (nothing changed then). Callers keep their own hr.
  HRESULT CopyErrorInfo(HRESULT hr, IUnknown* callee);
  // When hr is a logged code, writes the current description to the event log (event 0xC0000100 of the
  // table's source). Returns E_NOTIMPL in every case.
  HRESULT LogIfListed(HRESULT hr);
  // The one way objects of the library take over a failure of an object they called: CopyErrorInfo, then
  // (with KsLogging::IfListed) LogIfListed. Returns hr, whatever the take-over answered.
  HRESULT TakeOver(HRESULT hr, IUnknown* callee, KsLogging logging = KsLogging::IfListed);
  // TakeOver for a failure; a success is returned untouched and changes nothing.
  HRESULT TakeOverFailure(HRESULT hr, IUnknown* callee) { return FAILED(hr) ? TakeOver(hr, callee) : hr; }
  // Asks object for iid into *out (a new reference the caller owns; null on failure). A failure is taken over
  // from object. Returns the answer of QueryInterface.
  template <class T>
  HRESULT Ask(IUnknown* object, REFIID iid, T** out) {
    *out = nullptr;
    HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(out));
    return FAILED(hr) ? TakeOver(hr, object) : hr;
  }
  // Runs body (returning HRESULT) at an interface boundary of the owner: an escaping exception becomes
  // E_OUTOFMEMORY (std::bad_alloc) or onException, raised on this object.
  template <class Body>
  HRESULT Guard(Body&& body, HRESULT onException = E_FAIL) {
    return CvComBoundaryReporting(body, [this](HRESULT hr) { return Raise(hr); }, onException);
  }
  // CopyErrorInfo, then LogIfListed unless hr is expected (only with a table). Returns hr.
  HRESULT PropagateErrorNoLogFor(HRESULT expected, HRESULT hr, IUnknown* callee);
  // hr == expected: clears this object and (with a table) the thread's error information; otherwise
  // CopyErrorInfo and (with a table) LogIfListed. Returns hr.
  HRESULT PropagateErrorExpected(HRESULT expected, HRESULT hr, IUnknown* callee);
  // As PropagateErrorExpected, but S_OK when hr equals expected.
  HRESULT PropagateError(HRESULT expected, HRESULT hr, IUnknown* callee);
  // Copies GUID, source, description, help file, help context and last HRESULT of other; does not publish.
  void AssignFrom(CKSError& other);
  // Takes the error of an EXCEPINFO (GUID = interface ID, last HRESULT = its scode) and publishes it.
  // Returns the result of Publish.
  HRESULT SetFromExcepInfo(const EXCEPINFO& excepInfo);
  // description = description + " ; " + text (text alone without a description). Nothing for a null or empty
  // text or when the new string cannot be allocated. Does not publish.
  void AppendDescription(const OLECHAR* text);
  // Makes a new system error object from this one the thread's error information. S_OK or the first failure.
  HRESULT Publish();
  // GUID and help context 0, texts freed (shared table texts are only forgotten), last HRESULT 0.
  void Clear();
  // Clear and, with a table, clear the thread's error information.
  void ClearErrorInfo();

  // The text of string id from the table's resource module, else from the library's own module, as a new
  // BSTR in *out (the caller frees it). E_POINTER for null out; E_UNEXPECTED (raised) when neither has it;
  // E_OUTOFMEMORY (raised) when the copy fails.
  HRESULT LoadStringBstr(UINT id, BSTR* out);

  // ---- Text, date and type utilities. Failures are raised on this object with "???" inserts: E_POINTER
  // for a null out pointer, E_OUTOFMEMORY for a BSTR that cannot be allocated.
  // The format's placeholders ("%s" wide, "%d", "%ld" ...) filled in a new BSTR of exactly the text's length
  // (*out, owned by the caller). E_INVALIDARG raised for a null or invalid format.
  HRESULT FormatString(const OLECHAR* format, BSTR* out, ...);
  HRESULT FormatStringV(const OLECHAR* format, BSTR* out, va_list args);
  // A copy of text (null for null text); E_OUTOFMEMORY raised when it cannot be allocated.
  BSTR AllocString(const OLECHAR* text);
  // "domain\user" into *out (at most 255 characters: E_UNEXPECTED raised beyond); E_POINTER raised for a
  // missing part.
  HRESULT JoinPath(const OLECHAR* domain, const OLECHAR* user, BSTR* out);
  // "domain\user" (last backslash) or "user@domain" (last "@", when there is no backslash) into two new BSTRs.
  // E_INVALIDARG raised when the account has neither.
  HRESULT SplitUserName(const OLECHAR* account, BSTR* domain, BSTR* user);
  // The start of the UTC day that is days before ('-') or after ('+') now (any other sign: today), taken as a
  // local time and given in UTC. E_UNEXPECTED raised when a conversion fails.
  HRESULT GetCurrentDate(OLECHAR sign, LONG days, DATE* out);
  // local (a local time of the current time zone) in UTC. *utc is cleared first.
  HRESULT LocalTimeToSystemTime(const SYSTEMTIME* local, SYSTEMTIME* utc);
  // The VARIANT type of a property type code 1..12; DISP_E_BADVARTYPE raised for any other code.
  HRESULT PropertyTypeToVarType(LONG type, VARTYPE* vt);

 private:
  HRESULT CopyErrorInfoOf(HRESULT hr, IUnknown* callee);
  bool IsSharedSource() const;
  bool IsSharedHelpFile() const;
  HRESULT SetSharedOrCopy(BSTR* field, LPOLESTR text, BSTR shared);
  void FreeText(BSTR* field, BSTR shared);

  IUnknown* owner_;
  const KsErrorTable* table_ = nullptr;
  IID interfaceId_{};
  HRESULT lastHr_ = S_OK;
  GUID guid_{};
  BSTR source_ = nullptr;       // may be the table's source text (not owned then)
  BSTR description_ = nullptr;  // owned
  BSTR helpFile_ = nullptr;     // may be the table's help file text (not owned then)
  DWORD helpContext_ = 0;
};
