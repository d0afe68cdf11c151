// The sample local server: serves CLSID_RpcSample from its MTA and exits when its last object is gone (or when
// no client came within a minute of its start).
#include "SampleIds.h"

#include <Rpc/Rpc.h>
#include <RpcSample/RpcSample.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/Streams.h>
#include <Com/StdStream_NotImpl.h>
#include <ComRuntime/CallSecurity.h>
#include <ComRuntime/Marshal.h>
#include <ComRuntime/TypeLibRegistry.h>
#include <Base/Utf.h>
#include <Base/LocalMemory.h>
#include <Security/Sid.h>
#include <Security/Token.h>
#include <Security/Access.h>
#include <Security/Accounts.h>
#include <Sync/KernelObject.h>
#include <Base/Time.h>
#include <Sync/Sync.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

HANDLE gFirstObjectMade = nullptr;
HANDLE gLastObjectGone = nullptr;
std::atomic<int> gLiveObjects{0};

// The threads of the single-threaded apartments kInApartment made, until they are ended.
std::mutex gApartmentsMutex;
std::vector<std::thread> gApartments;
std::vector<DWORD> gApartmentThreads;

// Ends the apartments kInApartment made: each thread leaves its message loop and its apartment.
HRESULT EndApartments() {
  std::vector<std::thread> ending;
  {
    std::lock_guard<std::mutex> lock(gApartmentsMutex);
    for (DWORD id : gApartmentThreads) PostThreadMessageW(id, WM_QUIT, 0, 0);
    gApartmentThreads.clear();
    ending.swap(gApartments);
  }
  for (std::thread& thread : ending) thread.join();
  return S_OK;
}

LPOLESTR TaskText(const std::u16string& text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return out;
}

// A memory stream of at most room_ bytes. Writes are cut where the room ends, with the code a full disk gives.
class BoundedStream : public CvObjectRoot, public IStreamNotImpl {
 public:
  static HRESULT Make(ULONG room, IStream** out) {
    auto* made = new BoundedStream(room);
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &made->memory_);
    if (FAILED(hr)) {
      delete made;
      return hr;
    }
    return CvFinishCreation(made, IID_IStream, reinterpret_cast<void**>(out));
  }
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<BoundedStream, IStream>(),
                                             CvEntryAs<BoundedStream, IStream>(IID_ISequentialStream), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override { return memory_->Read(pv, cb, pcbRead); }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    ULARGE_INTEGER at{};
    HRESULT hr = memory_->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at);
    if (FAILED(hr)) return hr;
    const ULONG fits = at.QuadPart >= room_ ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, room_ - at.QuadPart));
    if (fits && FAILED(hr = memory_->Write(pv, fits, pcbWritten))) return hr;
    return fits < cb ? STG_E_MEDIUMFULL : S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    return memory_->Seek(move, origin, position);
  }
  HRESULT Stat(STATSTG* stat, DWORD flags) override { return memory_->Stat(stat, flags); }

 private:
  explicit BoundedStream(ULONG room) : room_(room) {}
  const ULONGLONG room_;
  ComPtr<IStream> memory_;
};

class SampleObject : public CvObjectRoot, public IRpcSampleDual, public IRpcSampleCalls {
 public:
  SampleObject() {
    CoAddRefServerProcess();
    gLiveObjects.fetch_add(1);
    SetEvent(gFirstObjectMade);
  }
  ~SampleObject() override {
    const bool elsewhere = apartmentThread_ && apartmentThread_ != GetCurrentThreadId();
    if (watcher_) Notify(watcher_.Get(), elsewhere ? u"gone elsewhere" : u"gone");
    for (int i = 0; awaitHeldCall_ && i < 3000 && CvRpcHeldCallCount() == 0; ++i) Sleep(10);  // bounded
    gLiveObjects.fetch_sub(1);
    if (CoReleaseServerProcess() == 0) SetEvent(gLastObjectGone);
  }
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<SampleObject, IDispatch>(), CvEntry<SampleObject, IRpcSampleDual>(),
                                             CvEntry<SampleObject, IRpcSampleCalls>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  // The first type of a library module of the tests: what it describes does not matter here, only that a
  // client finds it by its library and GUID.
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ComPtr<ITypeLib> library;
    const std::u16string path = Utf8ToWide(CV_RPC_TYPELIB_MODULE);
    HRESULT hr = LoadTypeLib(path.c_str(), reinterpret_cast<ITypeLib**>(&library));
    if (FAILED(hr)) return hr;
    return library->GetTypeInfo(0, info);
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    static const struct { const char16_t* name; DISPID id; } members[] = {
        {u"Echo", kEcho}, {u"CallBack", kCallBack}, {u"CallerUid", kCallerUid}, {u"CallerPid", kCallerPid},
        {u"Fail", kFail}, {u"Hold", kHold}};
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (const auto& m : members) {
        if (std::u16string_view(names[i]) == m.name) ids[i] = m.id;
      }
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT*) override {
    switch (id) {
      case kEcho: return Echo(params, result);
      case kCallBack: return CallBack(params, result);
      case kCallerUid: case kCallerPid: case kCallerGid: case kCallerGroups: return Caller(id, result);
      case kClientName: return ClientName(result);
      case kClientBlanket: return ClientBlanket(result);
      case kClientGroups: return ClientGroups(params, result);
      case kLiveObjects:
        result->vt = VT_I4;
        result->lVal = gLiveObjects.load();
        return S_OK;
      case kAwaitHeldCall:
        awaitHeldCall_ = true;
        return S_OK;
      case kDisconnect: return CoDisconnectObject(static_cast<IDispatch*>(static_cast<IRpcSampleDual*>(this)), 0);
      case kFail:
        if (excep) {
          *excep = EXCEPINFO{};
          excep->scode = E_FAIL;
          excep->bstrDescription = SysAllocString(u"sample failure");
        }
        return DISP_E_EXCEPTION;
      case kHold:
        if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        held_ = params->rgvarg[0].pdispVal;
        return S_OK;
      case kSelf:
        result->vt = VT_DISPATCH;
        result->pdispVal = this;
        AddRef();
        return S_OK;
      case kWatch:
        if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        watcher_ = params->rgvarg[0].pdispVal;
        return S_OK;
      case kIsHeld: return IsHeld(params, result);
      case kBumpRef: return BumpRef(params);
      case kDeny: return CvSetErrorInfo(E_ACCESSDENIED, u"Sample", u"denied here");
      case kInApartment: return InApartment(result);
      case kEndApartments: return EndApartments();
      case kReturn:
        if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        return VariantCopy(result, &params->rgvarg[0]);
      default: return DISP_E_MEMBERNOTFOUND;
    }
  }

  HRESULT Twice(LONG value, LONG* twice) override {
    *twice = value * 2;
    return S_OK;
  }

  // IRpcSampleCalls
  HRESULT Combine(LONG number, BSTR text, LONG* doubled, BSTR* joined) override {
    *doubled = number * 2;
    const std::u16string out = std::u16string(text ? text : u"") + u":" + ToText(number);
    *joined = SysAllocString(out.c_str());
    return S_OK;
  }
  HRESULT Bump(LONG* value, BSTR* text) override {
    *value += 1;
    const std::u16string out = std::u16string(*text ? *text : u"") + u"!";
    SysFreeString(*text);
    *text = SysAllocString(out.c_str());
    return S_OK;
  }
  HRESULT Scalars(SHORT small, ULONG count, LONGLONG big, DOUBLE real, FLOAT single, VARIANT_BOOL flag, DATE when,
                  CY money, BYTE octet, LONGLONG* bigBack, DOUBLE* sum, CY* moneyBack, DATE* whenBack) override {
    *bigBack = big;
    *sum = small + static_cast<double>(count) + real + single + (flag ? 1 : 0) + octet;
    *moneyBack = money;
    *whenBack = when;
    return S_OK;
  }
  HRESULT CallSink(IRpcSampleSink* sink, BSTR text, BSTR* answer) override {
    if (!sink) return E_POINTER;
    return sink->Notify(text, answer);
  }
  HRESULT Find(REFIID riid, void** object) override { return QueryInterface(riid, object); }
  HRESULT Self(IRpcSampleCalls** self) override {
    *self = this;
    AddRef();
    return S_OK;
  }
  HRESULT Reflect(VARIANT value, VARIANT* copy) override { return VariantCopy(copy, &value); }
  HRESULT OwnIid(GUID* iid) override {
    *iid = IID_IRpcSampleCalls;
    return S_OK;
  }
  HRESULT Sum(ULONG count, LONG* values, BSTR* names, LONG* total, BSTR* joined) override {
    *total = 0;
    std::u16string text;
    for (ULONG i = 0; i < count; ++i) {
      *total += values[i];
      if (i) text += u"+";
      if (names[i]) text += names[i];
    }
    *joined = SysAllocString(text.c_str());
    return S_OK;
  }
  HRESULT Texts(ULONG count, BSTR* texts, ULONG* got) override {
    *got = count < 3 ? count : 3;
    for (ULONG i = 0; i < *got; ++i) texts[i] = SysAllocString((u"t" + ToText(static_cast<LONG>(i))).c_str());
    return *got == count ? S_OK : S_FALSE;
  }
  HRESULT Selves(ULONG count, IRpcSampleCalls** items, ULONG* got) override {
    for (ULONG i = 0; i < count; ++i) {
      items[i] = this;
      AddRef();
    }
    *got = count;
    return S_OK;
  }
  HRESULT Lengths(LPCOLESTR text, ULONG count, LPOLESTR* texts, ULONG* length, ULONG* empty) override {
    *length = text ? static_cast<ULONG>(std::u16string_view(text).size()) : 0;
    *empty = 0;
    for (ULONG i = 0; i < count; ++i) *empty += !texts[i] || !*texts[i];
    return S_OK;
  }
  HRESULT Refuse() override { return CvSetErrorInfo(E_INVALIDARG, u"Sample", u"bad argument"); }
  HRESULT Stream(ULONG size, IStream** stream) override {
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream);
    if (FAILED(hr)) return hr;
    ULARGE_INTEGER bytes;
    bytes.QuadPart = size;
    return (*stream)->SetSize(bytes);
  }
  HRESULT Records(ULONG count, RpcSampleRecord* records, ULONG* got) override {
    *got = count < 3 ? count : 3;
    for (ULONG i = 0; i < *got; ++i) {
      HRESULT hr = FillRecord(i, &records[i]);
      if (FAILED(hr)) return hr;
    }
    return *got == count ? S_OK : S_FALSE;
  }
  HRESULT Weigh(ULONG count, RpcSampleRecord* records, BSTR* summary) override {
    std::u16string text;
    for (ULONG i = 0; i < count; ++i) {
      if (i) text += u";";
      text += DescribeRecord(records[i]);
    }
    *summary = SysAllocString(text.c_str());
    return *summary ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT Overstate(ULONG count, LONG* values, ULONG* got) override {
    for (ULONG i = 0; i < count; ++i) values[i] = static_cast<LONG>(i);
    *got = count + 5;
    return S_OK;
  }
  HRESULT Wrap(RpcSampleRecord record, RpcSampleRecord* copy) override {
    *copy = RpcSampleRecord{};
    copy->number = record.number + 1;
    copy->id = record.id;
    std::memcpy(copy->code, record.code, sizeof copy->code);
    copy->owner = record.owner;
    if (copy->owner) copy->owner->AddRef();
    return VariantCopy(&copy->value, &record.value);
  }
  HRESULT Tally(SAFEARRAY* words, SAFEARRAY** mixed, SAFEARRAY** lengths, LONG* total) override {
    const ULONG count = words ? words->rgsabound[0].cElements : 0;
    *total = static_cast<LONG>(count) + (*mixed ? static_cast<LONG>((*mixed)->rgsabound[0].cElements) : 0);
    *lengths = SafeArrayCreateVector(VT_I4, 0, count);
    if (!*lengths) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < count; ++i) {
      static_cast<LONG*>((*lengths)->pvData)[i] =
          static_cast<LONG>(SysStringLen(static_cast<BSTR*>(words->pvData)[i]));
    }
    return S_OK;
  }
  HRESULT Label(LONG number, LPOLESTR* label) override {
    *label = number < 0 ? nullptr : TaskText(u"label " + ToText(number));
    return S_OK;
  }
  HRESULT Names(ULONG count, LPOLESTR* names, ULONG* got) override {
    *got = count < 2 ? count : 2;
    for (ULONG i = 0; i < *got; ++i) names[i] = TaskText(i == 0 ? u"first" : u"second");
    return *got == count ? S_OK : S_FALSE;
  }
  HRESULT Links(ULONG count, RpcSampleLink* links, ULONG* got) override {
    *got = count < 42 ? count : 42;
    for (ULONG i = 0; i < *got; ++i) {
      links[i] = RpcSampleLink{};
      links[i].parent.Data1 = i;
      links[i].child.Data1 = i + 1;
      links[i].created = i;
      links[i].word = i;
    }
    return *got == count ? S_OK : S_FALSE;
  }
  void Remember(LONG number) override { remembered_ = number; }
  LONG Recall(LONG offset) override { return remembered_ + offset; }
  HRESULT Await(PVOID stopEvent) override { return stopEvent ? E_UNEXPECTED : S_OK; }
  HRESULT Bounded(ULONG room, IStream** stream) override { return BoundedStream::Make(room, stream); }
  HRESULT FillRecord(ULONG i, RpcSampleRecord* record) {
    const auto n = static_cast<LONG>(i);
    record->number = 10 * n;
    record->id = GUID{i, 0, 0, {}};
    record->name = i == 1 ? nullptr : TaskText(u"r" + ToText(n));
    record->note = SysAllocString((u"n" + ToText(n)).c_str());
    for (ULONG k = 0; k < 4; ++k) record->code[k] = static_cast<BYTE>(i + k);
    if (i != 1) {
      record->owner = this;
      AddRef();
    }
    if (i == 0) {
      record->value.vt = VT_I4;
      record->value.lVal = n;
    } else if (i == 1) {
      record->value.vt = VT_BSTR;
      record->value.bstrVal = SysAllocString(u"one");
    } else {
      record->value.vt = VT_ARRAY | VT_I4;
      record->value.parray = SafeArrayCreateVector(VT_I4, 0, 3);
      if (!record->value.parray) return E_OUTOFMEMORY;
      for (LONG k = 0; k < 3; ++k) static_cast<LONG*>(record->value.parray->pvData)[k] = k + 1;
    }
    return S_OK;
  }
  static std::u16string ValueText(const VARIANT& value) {
    if (value.vt & VT_ARRAY) {
      return value.parray ? ToText(static_cast<LONG>(value.parray->rgsabound[0].cElements)) + u"#" : u"#";
    }
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return u"?";
    std::u16string out(text.bstrVal ? text.bstrVal : u"");
    VariantClear(&text);
    return out;
  }
  std::u16string DescribeRecord(const RpcSampleRecord& r) {
    std::u16string owner = u"-";
    if (r.owner) {
      ComPtr<IUnknown> identity;
      r.owner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
      ComPtr<IUnknown> mine;
      QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
      owner = identity.Get() == mine.Get() ? u"self" : u"other";
    }
    const LONG code = r.code[0] + r.code[1] + r.code[2] + r.code[3];
    return ToText(r.number) + u"/" + (r.name ? r.name : u"-") + u"/" + (r.note ? r.note : u"-") + u"/" +
           ValueText(r.value) + u"/" + owner + u"/" + ToText(code);
  }
  HRESULT Move(RpcSamplePoint point, RpcSamplePoint* offset, RpcSamplePoint* moved) override {
    moved->x = offset->x - point.x;
    moved->y = offset->y - point.y;
    moved->tag = point.tag;
    moved->label = nullptr;
    moved->note = offset->note ? SysAllocStringLen(offset->note, SysStringLen(offset->note)) : nullptr;
    if (!point.label && !offset->label) return S_OK;
    const std::u16string label =
        std::u16string(point.label ? point.label : u"") + u"|" + (offset->label ? offset->label : u"");
    moved->label = static_cast<LPOLESTR>(CoTaskMemAlloc((label.size() + 1) * sizeof(OLECHAR)));
    if (!moved->label) return E_OUTOFMEMORY;
    std::memcpy(moved->label, label.c_str(), (label.size() + 1) * sizeof(OLECHAR));
    return S_OK;
  }

 private:
  std::atomic<LONG> remembered_{0};
  static std::u16string ToText(LONG number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
  }
  static HRESULT Echo(DISPPARAMS* params, VARIANT* result) {
    if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(params->rgvarg[0].bstrVal, SysStringLen(params->rgvarg[0].bstrVal));
    return S_OK;
  }
  // Arguments arrive last-first: rgvarg[1] is the sink, rgvarg[0] the text.
  static HRESULT CallBack(DISPPARAMS* params, VARIANT* result) {
    if (!params || params->cArgs != 2 || params->rgvarg[1].vt != VT_DISPATCH || !params->rgvarg[1].pdispVal)
      return DISP_E_TYPEMISMATCH;
    DISPPARAMS notify{&params->rgvarg[0], nullptr, 1, 0};
    return params->rgvarg[1].pdispVal->Invoke(kSinkNotify, IID_NULL, 0, DISPATCH_METHOD, &notify, result,
                                              nullptr, nullptr);
  }
  static HRESULT Caller(DISPID id, VARIANT* result) {
    CvCallerIdentity caller;
    if (!CvCurrentRemoteCaller(&caller)) return RPC_E_CALL_COMPLETE;
    result->vt = VT_I4;
    switch (id) {
      case kCallerUid: result->lVal = static_cast<LONG>(caller.uid); break;
      case kCallerGid: result->lVal = static_cast<LONG>(caller.gid); break;
      case kCallerGroups: result->lVal = static_cast<LONG>(caller.groupCount); break;
      default: result->lVal = caller.pid; break;
    }
    return S_OK;
  }

  static HRESULT ClientBlanket(VARIANT* result) {
    RPC_AUTHZ_HANDLE privileges = nullptr;
    if (HRESULT hr = CoQueryClientBlanket(nullptr, nullptr, nullptr, nullptr, nullptr, &privileges, nullptr);
        FAILED(hr))
      return hr;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(static_cast<const OLECHAR*>(privileges));
    return S_OK;
  }

  static HRESULT ClientName(VARIANT* result) {
    if (HRESULT hr = CoImpersonateClient(); FAILED(hr)) return hr;
    char16_t name[256];
    ULONG size = 256;
    const bool named = GetUserNameExW(NameSamCompatible, name, &size);
    const bool network = InNetworkLogon();
    CoRevertToSelf();
    if (!named) return E_FAIL;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString((std::u16string(name, size) + (network ? u" network" : u"")).c_str());
    return S_OK;
  }

  static HRESULT ClientGroups(DISPPARAMS* params, VARIANT* result) {
    if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_BOOL) return DISP_E_TYPEMISMATCH;
    const bool disable = params->rgvarg[0].boolVal != VARIANT_FALSE;
    if (HRESULT hr = CoImpersonateClient(); FAILED(hr)) return hr;
    HANDLE token = nullptr;
    LONG enabled = -1;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_ADJUST_GROUPS, TRUE, &token)) {
      if (disable) DisableOptionalGroups(token);
      enabled = EnabledGroups(token);
      CloseHandle(token);
    }
    CoRevertToSelf();
    if (enabled < 0) return E_FAIL;
    result->vt = VT_I4;
    result->lVal = enabled;
    return S_OK;
  }

  static std::vector<BYTE> GroupsOf(HANDLE token) {
    DWORD needed = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    if (!needed || !GetTokenInformation(token, TokenGroups, info.data(), needed, &needed)) info.clear();
    return info;
  }

  static LONG EnabledGroups(HANDLE token) {
    std::vector<BYTE> info = GroupsOf(token);
    if (info.empty()) return -1;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(info.data());
    LONG enabled = 0;
    for (DWORD i = 0; i < groups->GroupCount; ++i) enabled += (groups->Groups[i].Attributes & SE_GROUP_ENABLED) ? 1 : 0;
    return enabled;
  }

  static void DisableOptionalGroups(HANDLE token) {
    std::vector<BYTE> info = GroupsOf(token);
    if (info.empty()) return;
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(info.data());
    DWORD kept = 0;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      if (groups->Groups[i].Attributes & SE_GROUP_MANDATORY) continue;
      groups->Groups[kept] = groups->Groups[i];
      groups->Groups[kept++].Attributes = 0;
    }
    groups->GroupCount = kept;
    AdjustTokenGroups(token, FALSE, groups, 0, nullptr, nullptr);
  }

  static bool InNetworkLogon() {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
    DWORD needed = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    bool found = false;
    if (GetTokenInformation(token, TokenGroups, info.data(), needed, &needed)) {
      const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(info.data());
      for (DWORD i = 0; i < groups->GroupCount && !found; ++i) {
        WCHAR* text = nullptr;
        if (ConvertSidToStringSidW(groups->Groups[i].Sid, &text)) {
          found = std::u16string(text) == u"S-1-5-2";
          LocalFree(text);
        }
      }
    }
    CloseHandle(token);
    return found;
  }

  static HRESULT BumpRef(DISPPARAMS* params) {
    if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT& arg = params->rgvarg[0];
    switch (arg.vt) {
      case VT_BYREF | VT_I4: *arg.plVal += 1; return S_OK;
      case VT_BYREF | VT_BSTR: {
        const std::u16string text = std::u16string(*arg.pbstrVal ? *arg.pbstrVal : u"") + u"!";
        SysFreeString(*arg.pbstrVal);
        *arg.pbstrVal = SysAllocString(text.c_str());
        return S_OK;
      }
      case VT_BYREF | VT_VARIANT:
        VariantClear(arg.pvarVal);
        arg.pvarVal->vt = VT_BSTR;
        arg.pvarVal->bstrVal = SysAllocString(u"replaced");
        return S_OK;
      default: return DISP_E_TYPEMISMATCH;
    }
  }

  HRESULT IsHeld(DISPPARAMS* params, VARIANT* result) {
    if (!params || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    ComPtr<IUnknown> candidate, held;
    if (params->rgvarg[0].pdispVal) params->rgvarg[0].pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&candidate));
    if (held_) held_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held));
    result->vt = VT_BOOL;
    result->boolVal = held && candidate.Get() == held.Get() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // A thread that joins a single-threaded apartment, makes an object there and serves the apartment until it is
  // told to quit; the object is handed to the calling MTA thread as a proxy.
  static HRESULT InApartment(VARIANT* result) {
    IStream* handed = nullptr;
    HRESULT made = E_UNEXPECTED;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    std::thread thread([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      id = GetCurrentThreadId();
      ComPtr<IDispatch> object;
      made = CvCreator<SampleObject>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
      if (SUCCEEDED(made)) {
        static_cast<SampleObject*>(static_cast<IRpcSampleDual*>(object.Get()))->apartmentThread_ = GetCurrentThreadId();
        made = CoMarshalInterThreadInterfaceInStream(IID_IDispatch, object.Get(), &handed);
      }
      object = nullptr;
      const bool serving = SUCCEEDED(made);  // made is the caller's, gone once it has the answer
      SetEvent(ready);
      MSG msg;
      while (serving && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      CoUninitialize();
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    {
      std::lock_guard<std::mutex> lock(gApartmentsMutex);
      gApartmentThreads.push_back(id);
      gApartments.push_back(std::move(thread));
    }
    if (FAILED(made)) return made;
    result->vt = VT_DISPATCH;
    return CoGetInterfaceAndReleaseStream(handed, IID_IDispatch, reinterpret_cast<void**>(&result->pdispVal));
  }

  // A call back to the client as the object goes: a release that takes a round trip to finish.
  static void Notify(IDispatch* sink, const char16_t* text) {
    VARIANT arg;
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(text);
    DISPPARAMS notify{&arg, nullptr, 1, 0};
    VARIANT answer;
    VariantInit(&answer);
    sink->Invoke(kSinkNotify, IID_NULL, 0, DISPATCH_METHOD, &notify, &answer, nullptr, nullptr);
    VariantClear(&answer);
    VariantClear(&arg);
  }

  ComPtr<IDispatch> held_;
  ComPtr<IDispatch> watcher_;
  bool awaitHeldCall_ = false;
  DWORD apartmentThread_ = 0;  // the thread of the single-threaded apartment the object lives in (0: the MTA)
};

}  // namespace

// "-suspended": registers suspended and resumes a moment later, as a server that prepares before serving.
// "-open" (after -Embedding): opens its calls to every local account (process security without a descriptor).
// "-diskfull": a server whose start fails on a full disk: says so to the client that started it and ends.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "-diskfull") == 0) {
    CvRpcReportStartFailure(HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    return 2;
  }
  const bool suspended = argc > 1 && std::strcmp(argv[1], "-suspended") == 0;
  const bool open = argc > 2 && std::strcmp(argv[2], "-open") == 0;
  gFirstObjectMade = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  gLastObjectGone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!CvRpcLoaded() || FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  if (open && FAILED(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE,
                                          RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr))) {
    return 2;
  }
  ComPtr<IUnknown> factory;
  DWORD cookie = 0;
  HRESULT hr = CvClassFactory::Make(&CvCreator<SampleObject>::CreateInstance, IID_IUnknown,
                                    reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr)) hr = CoRegisterClassObject(CLSID_RpcSample, factory.Get(), CLSCTX_LOCAL_SERVER,
                                                REGCLS_MULTIPLEUSE | (suspended ? REGCLS_SUSPENDED : 0), &cookie);
  if (FAILED(hr)) return 2;
  if (suspended) {
    Sleep(300);
    CoResumeClassObjects();
  }
  // A server started for a client that never asks for an object does not stay for ever.
  if (WaitForSingleObject(gFirstObjectMade, 60 * 1000) == WAIT_OBJECT_0) {
    // Once no new client can reach the class object, the objects a late request made still get served.
    WaitForSingleObject(gLastObjectGone, INFINITE);
    CoRevokeClassObject(cookie);
    cookie = 0;
    ResetEvent(gLastObjectGone);
    while (gLiveObjects.load() > 0) WaitForSingleObject(gLastObjectGone, 100);
  }
  if (cookie) CoRevokeClassObject(cookie);
  factory = nullptr;
  EndApartments();
  CoUninitialize();
  return 0;
}
