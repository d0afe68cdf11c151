// The check and repair of a data store by its vault server, with the engine's memory switch for the repair set
// from the option word, and a repair's report of what it mended.
#include "RepairFindings.h"
#include "ToolsReport.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>

#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCodes.h>

namespace {

constexpr LONG kAllRepairs = 0x4000FFFF;
constexpr LONG kCheckOnly = 0x10000000;
constexpr LONG kSkipRebuild = 0x20000000;
constexpr LONG kAutomaticMemory = 0x40000000;
constexpr HRESULT kRepairCancelled = static_cast<HRESULT>(0x80040325);

// The data store's "RepairImportAutoMemory" held at the option word's choice while the repair runs and put back
// afterwards: the switch belongs to this repair, not to the data store's later ones. Nothing is put back when the
// value could not be read or written.
class RepairMemorySwitch {
 public:
  RepairMemorySwitch(DKSServer* server, LPCWSTR dataStore, bool automatic) {
    ComPtr<IDispatch> made;
    if (FAILED(server->GetDataStoreParameters(BStr(dataStore).Get(), &made)) || !made ||
        FAILED(made.As(&parameters_))) {
      parameters_.Reset();
      return;
    }
    const LONG wanted = automatic ? 1 : 0;
    if (FAILED(parameters_->get_RepairImportAutoMemory(&before_)) || before_ == wanted ||
        FAILED(parameters_->put_RepairImportAutoMemory(wanted))) {
      parameters_.Reset();
    }
  }
  ~RepairMemorySwitch() {
    if (parameters_) parameters_->put_RepairImportAutoMemory(before_);
  }
  RepairMemorySwitch(const RepairMemorySwitch&) = delete;
  RepairMemorySwitch& operator=(const RepairMemorySwitch&) = delete;

 private:
  ComPtr<IKSGenericParameters4> parameters_;
  LONG before_ = 0;
};

// What a check of the data store finds now, changing nothing: no findings when it finds nothing, the ones its
// failure names when it finds inconsistencies; another failure is returned (its error information on the thread).
HRESULT CheckFindings(DKSServer3* server, BSTR name, LONG word, RepairFindings* findings) {
  *findings = RepairFindings();
  const HRESULT hr = server->RepairDatabase(name, word & 0xFFFF, VARIANT_TRUE, VARIANT_TRUE, nullptr);
  if (hr != KSCI_E_INVALID_RECORD) return hr;
  ComPtr<IErrorInfo> info;
  BStr text;
  if (GetErrorInfo(0, reinterpret_cast<IErrorInfo**>(&info)) == S_OK && info) info->GetDescription(&text);
  *findings = RepairFindings::FromText(text.Get() ? std::u16string(text.View()) : u"inconsistencies");
  return S_OK;
}

}  // namespace

HRESULT KsToolsRepairDatabase(LPCWSTR computer, LPCWSTR dataStore, LONG options, IKSProgress* progress,
                              IErrorInfo** error, VARIANT* result) {
  if (result) VariantInit(result);
  if (!dataStore || !*dataStore) return E_INVALIDARG;
  const ComPtr<IKSProgress> held(progress);
  ComPtr<DKSServer> connected;
  HRESULT hr = KsToolsConnectToServer(computer, &connected);
  if (FAILED(hr)) return hr;
  ComPtr<DKSServer3> server;
  hr = connected.As(&server);
  if (FAILED(hr)) return hr;
  const LONG word = options == 0 ? kAllRepairs : options;
  const VARIANT_BOOL checkOnly = (word & kCheckOnly) ? VARIANT_TRUE : VARIANT_FALSE;
  const VARIANT_BOOL skipRebuild = (word & kSkipRebuild) ? VARIANT_TRUE : VARIANT_FALSE;
  const BStr name(dataStore);
  // What a repair mends is what a check finds before it and no longer finds after it.
  RepairFindings before, after;
  bool beforeKnown = true;
  if (!checkOnly) {
    hr = CheckFindings(server.Get(), name.Get(), word, &before);
    // Clients that have the data store open refuse the check a repair begins with as they refuse the repair: the
    // repair is asked all the same, so that the caller hears the repair's own answer (its refusal, which speaks of
    // a repair, or the repair itself once they have let go).
    beforeKnown = hr != KSCI_E_DB_LOCKED;
    if (!beforeKnown) {
      hr = S_OK;
      SetErrorInfo(0, nullptr);
    }
    KsToolsCheckError(server.Get(), IID_DKSServer3, hr, error);
    if (FAILED(hr)) return hr;
  }
  {
    const RepairMemorySwitch memory(connected.Get(), dataStore, (word & kAutomaticMemory) != 0);
    // The vault's counters are asked for only by a caller that wants them: the server fails a run whose vault it
    // cannot count for such a caller, and only leaves the counters out for the others.
    if (result) {
      hr = server->RepairDatabaseEx(name.Get(), word & 0xFFFF, checkOnly, skipRebuild, progress, result);
      if (FAILED(hr)) VariantClear(result);
    } else {
      hr = server->RepairDatabase(name.Get(), word & 0xFFFF, checkOnly, skipRebuild, progress);
    }
    KsToolsCheckError(server.Get(), IID_DKSServer3, hr, error);
  }
  if (FAILED(hr)) return hr == kRepairCancelled ? E_ABORT : hr;
  if (checkOnly) return hr;
  if (!before.Empty() || !beforeKnown) {
    const HRESULT checked = CheckFindings(server.Get(), name.Get(), word, &after);
    KsToolsCheckError(server.Get(), IID_DKSServer3, checked, error);
    if (FAILED(checked)) return checked;
  }
  KsToolsHandOutReport(beforeKnown ? RepairFindings::Report(before, after) : RepairFindings::ReportLeft(after), error);
  return after.Empty() ? hr : S_FALSE;  // a repair that left damage is no clean success
}
