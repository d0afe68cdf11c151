#include "NewVaultWizard.h"

#include "CancelRequest.h"
#include "CancellableWizardSheet.h"
#include "NewVaultEngines.h"
#include "NewVaultWizardPage.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"
#include "WaitCursor.h"
#include "WizardPages.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsCreation.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsTemplates.h>
#include <KsToolsUi/KsOpenVault.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcPropertySheet.h>
#include <Ccl/DialogMessages.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <QString>

#include <string>
#include <vector>

namespace {

constexpr UINT kIdsCaption = 714;
// The pages in order with the engines each is shown for.
const struct {
  WORD dialogId;
  UINT titleId, subTitleId;
  LONG engines;
} kPages[] = {
    {861, 0, 0, NewVaultEngines::kAll},
    {862, 715, 716, NewVaultEngines::kAll},
    {863, 717, 718, NewVaultEngines::kAll},
    {948, 717, 723, NewVaultEngines::kAll},
    {940, 719, 720, NewVaultEngines::kOracle},
    {864, 719, 720, NewVaultEngines::kEmbedded},
    {1007, 719, 720, NewVaultEngines::kDatabaseServer},
    {867, 721, 722, NewVaultEngines::kDatabaseServer},
    {865, 721, 722, NewVaultEngines::kAll},
    {944, 721, 722, NewVaultEngines::kEmbedded},
    {860, 0, 0, NewVaultEngines::kAll},
};

LONG TemplateNumber(VARIANT* parameters, const char16_t* name, LONG fallback) {
  LONG type = 0;
  void* value = nullptr;
  if (KsToolsGetNamedServiceParameter(parameters, name, &type, &value, nullptr) != 0 || !value) return fallback;
  return type == KSTOOLS_PARAMETER_INTEGER ? *static_cast<LONG*>(value) : fallback;
}

// A new vault's folder pattern ("%s" the vault's name): below the folder the server keeps its data stores in by
// default, joined with that folder's own separator; the vault folder a server is installed with when it names none.
std::u16string DefaultVaultFolder(const CString& computer) {
  ComPtr<DKSServer> server;
  BStr folder;
  if (FAILED(KsToolsConnectToServer(computer.IsEmpty() ? nullptr : computer.GetString(), &server)) ||
      FAILED(server->get_DefaultDataPath(&folder)) || folder.Empty())
    return u"C:\\Corvana Vaults\\%s";
  std::u16string pattern(folder.View());
  const char16_t separator = pattern.find(u'/') != std::u16string::npos ? u'/' : u'\\';
  if (pattern.back() != separator) pattern += separator;
  return pattern + u"%s";
}

// What the template would be without the server's own: every path under the server's default vault folder.
void FillTemplateDefaults(NewVaultWizardData* data) {
  const std::u16string pattern = DefaultVaultFolder(data->computer);
  const char16_t* folder = pattern.c_str();
  for (const char16_t* path : {u"DataPath", u"LocalDataPath"})
    KsToolsSetServiceParameter(&data->templateMain, path, KSTOOLS_PARAMETER_STRING, folder);
  KsToolsSetServiceParameter(&data->templateRoot, u"RootPath", KSTOOLS_PARAMETER_STRING, folder);
  const struct {
    const char16_t* name;
    LONG value;
  } numbers[] = {{u"DetachRetention", 5},     {u"RelativeCacheSize", 70},        {u"MaximumCacheSize", 750},
                 {u"MaximumLogSize", 8},      {u"MinimumSnapshotInterval", 240}, {u"IsLocal", 0}};
  for (const auto& number : numbers)
    KsToolsSetServiceParameter(&data->templateMain, number.name, KSTOOLS_PARAMETER_INTEGER, &number.value);
}

void SetText(VARIANT* parameters, const char16_t* name, const CString& value) {
  if (!value.IsEmpty()) KsToolsSetServiceParameter(parameters, name, KSTOOLS_PARAMETER_STRING, value.GetString());
}

void SetNumber(VARIANT* parameters, const char16_t* name, LONG value) {
  KsToolsSetServiceParameter(parameters, name, KSTOOLS_PARAMETER_INTEGER, &value);
}

// The settings of the new data store: the template's, with what the administrator chose in their place.
void FillParameters(const NewVaultWizardData& data, VARIANT* main, VARIANT* root) {
  VariantCopy(main, &data.templateMain);
  VariantCopy(root, &data.templateRoot);
  SetText(root, u"RootPath", data.streamPath);
  SetText(main, u"DataPath", data.dataPath);
  SetNumber(main, u"RelativeCacheSize", data.relativeCacheSize);
  SetNumber(main, u"MaximumCacheSize", data.maximumCacheSize);
  SetNumber(main, u"Quarrycache", data.quarrycache ? 1 : 0);
  SetNumber(main, u"MaximumLogSize", data.maximumLogSize);
  SetNumber(main, u"MinimumSnapshotInterval", data.snapshotInterval);
  const NewVaultEngines::Engine* engine = NewVaultEngines::Find(data.engine);
  KsToolsSetServiceParameter(main, u"EngineType", KSTOOLS_PARAMETER_STRING, engine ? engine->type : u"Quarrystore 5");
  if (!engine || engine->family != NewVaultEngines::kDatabaseServer) return;
  SetText(main, u"Servername", data.serverComputer);
  SetText(main, u"LocalDataPath", data.localDataPath);
  SetNumber(main, u"DatabaseNotCreated", data.databaseExists ? 1 : 0);
  if (data.dataPath.IsEmpty()) return;
  SetText(main, u"IndexPath", data.scenario == 2 ? data.indexPath : data.dataPath);
  SetText(main, u"LogPath", data.scenario == 0 ? data.dataPath : data.logPath);
}

// A new vault is brought to the server's version by its first opening; until then its settings cannot be read.
// It is opened (as the vault server's manager, outside any user's work) and closed again.
HRESULT OpenOnce(const char16_t* computer, const CString& name) {
  return KsOpenVault().Open(computer, name.GetString(), name.GetString(), KsOpenVault::Access::kOutsideUsers);
}

// The new data store's vault. The server gives a new data store its first vault under the data store's name
// itself: that vault is the one asked for, and only its history setting is made what was chosen.
HRESULT MakeVault(const NewVaultWizardData& data, IErrorInfo** error) {
  const char16_t* computer = data.computer.IsEmpty() ? nullptr : data.computer.GetString();
  BStr first;
  if (KsToolsGetFirstSection(computer, data.name, &first, nullptr) != S_OK || data.name != CString(first.View()))
    return KsToolsNewVault(computer, data.name, data.name, data.maintainHistory ? 1 : 0, 0, error);
  HRESULT hr = OpenOnce(computer, data.name);
  if (FAILED(hr)) return hr;
  LONG history = -1;
  const LONG wanted = data.maintainHistory ? 1 : 0;
  LONG supported = 0;
  const HRESULT read = KsToolsGetMaintainHistory(computer, data.name, data.name, &history, &supported, nullptr);
  if (SUCCEEDED(read) && history == wanted)
    return S_OK;
  return KsToolsSetMaintainHistory(computer, data.name, data.name, wanted, error);
}

HRESULT ImportVault(const NewVaultWizardData& data, IKSProgress* progress, IErrorInfo** error) {
  const char16_t* computer = data.computer.IsEmpty() ? nullptr : data.computer.GetString();
  const char16_t* source = data.sourceComputer.IsEmpty() ? nullptr : data.sourceComputer.GetString();
  HRESULT hr = KsToolsImportDatastore(computer, data.name, source, data.sourceVault, data.useExistingStreams ? 0 : 1,
                                      progress, error);
  if (FAILED(hr)) return hr;
  BStr section;
  if (KsToolsGetFirstSection(computer, data.name, &section, nullptr) == S_OK)
    KsToolsSetVaultDisplayName(computer, data.name, section.Get(), data.name, nullptr);
  LONG useLocalWorkspace = 1;
  KsToolsGetUseLWS(source, data.sourceVault, nullptr, &useLocalWorkspace, nullptr);
  KsToolsSetUseLWS(computer, data.name, nullptr, useLocalWorkspace, nullptr);
  return hr;
}

// Tells progress that one more step of the creation is done; its failure (a confirmed Cancel) stops the creation.
HRESULT Step(IKSProgress* progress, LONG done) {
  if (!progress) return S_OK;
  const HRESULT hr = progress->SetPosition(done);
  return FAILED(hr) ? hr : S_OK;
}

// The vault in the new data store, as the record asks: imported, or empty with the template's configuration or the
// chosen work areas. Each step is told to progress.
HRESULT FillDataStore(const NewVaultWizardData& data, IKSProgress* progress, IErrorInfo** error) {
  const char16_t* computer = data.computer.IsEmpty() ? nullptr : data.computer.GetString();
  HRESULT hr = Step(progress, 1);
  if (SUCCEEDED(hr)) hr = data.import ? ImportVault(data, progress, error) : MakeVault(data, error);
  if (SUCCEEDED(hr)) hr = Step(progress, 2);
  if (FAILED(hr) || data.import) return hr;
  KsToolsSetUseLWS(computer, data.name, data.name, 1, nullptr);
  // A template brings its own work areas; without one they are as chosen (a setting, like the local workspace's,
  // that does not undo the vault when it cannot be written).
  if (data.useTemplate)
    hr = KsToolsImportEnvTemplate(computer, data.name, data.name, data.templatePath, progress, error);
  else
    KsToolsSetDisableWorkAreas(computer, data.name, data.name, data.workAreasDisabled ? 1 : 0, nullptr);
  return SUCCEEDED(hr) ? Step(progress, 3) : hr;
}

}  // namespace

std::shared_ptr<NewVaultWizardData> NewVaultWizard::MakeData(const CString& computer) {
  auto data = std::make_shared<NewVaultWizardData>();
  data->computer = computer;
  const char16_t* target = computer.IsEmpty() ? nullptr : computer.GetString();
  WaitCursor wait;
  if (FAILED(KsToolsGetInstalledDatabaseEngines(target, &data->offered))) data->offered = 0;
  data->quarrycacheSupported = KsToolsServerSupportsQuarrycache(target);
  if (FAILED(KsToolsGetDatastoreInfo(target, u"_Template", &data->templateMain, &data->templateRoot,
                                     KSTOOLS_TRANSFER_ALL, nullptr))) {
    VariantClear(&data->templateMain);
    VariantClear(&data->templateRoot);
    FillTemplateDefaults(data.get());
  }
  KsToolsSetServiceParameter(&data->templateMain, u"EngineType", KSTOOLS_PARAMETER_STRING, u"Quarrystore 5");
  data->relativeCacheSize = TemplateNumber(&data->templateMain, u"RelativeCacheSize", 70);
  data->maximumCacheSize = TemplateNumber(&data->templateMain, u"MaximumCacheSize", 750);
  data->maximumLogSize = TemplateNumber(&data->templateMain, u"MaximumLogSize", 8);
  data->snapshotInterval = TemplateNumber(&data->templateMain, u"MinimumSnapshotInterval", 240);
  const LONG quarrycache = TemplateNumber(&data->templateMain, u"Quarrycache", -1);
  data->quarrycache = quarrycache == -1 ? data->quarrycacheSupported : quarrycache != 0;
  data->engine = KSTOOLS_ENGINE_QUARRYSTORE5;
  return data;
}

CString NewVaultWizard::TemplateText(const NewVaultWizardData& data, const char16_t* setting) {
  VARIANT* parameters = const_cast<VARIANT*>(CString(setting) == u"RootPath" ? &data.templateRoot : &data.templateMain);
  LONG type = 0;
  void* value = nullptr;
  if (KsToolsGetNamedServiceParameter(parameters, setting, &type, &value, nullptr) != 0 || !value ||
      type == KSTOOLS_PARAMETER_INTEGER)
    return CString();
  std::u16string text = static_cast<BSTR>(value);
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, data.name.str());
  return CString(text);
}

std::unique_ptr<CcPropertySheet> NewVaultWizard::MakeSheet(QWidget* parent,
                                                          const std::shared_ptr<NewVaultWizardData>& data) {
  std::vector<ComPtr<CcPropertyPage>> pages =
      WizardPages::Make(kPages, [&data](DialogTemplate dialogTemplate, const auto& entry, bool first, bool last) {
        return new NewVaultWizardPage(std::move(dialogTemplate), entry.dialogId, entry.engines, data, first, last);
      });
  if (pages.empty()) return nullptr;
  return WizardPages::WithSidePicture(std::make_unique<CancellableWizardSheet>(
      QString::fromUtf16(LoadSnapinString(kIdsCaption).GetString()), std::move(pages), parent,
      CcPropertySheet::kWizard97, CancelRequest::WhileRunning(data)));
}

HRESULT NewVaultWizard::Run(QWidget* parent, const CString& computer) {
  std::shared_ptr<NewVaultWizardData> data = MakeData(computer);
  std::unique_ptr<CcPropertySheet> sheet = MakeSheet(parent, data);
  if (!sheet) return E_FAIL;
  sheet->DoModal();
  return data->result;
}

HRESULT NewVaultWizard::Create(QWidget* parent, NewVaultWizardData* data, IKSProgress* progress) {
  const char16_t* computer = data->computer.IsEmpty() ? nullptr : data->computer.GetString();
  ComPtr<IErrorInfo> error;
  HRESULT hr = S_OK;
  {
    WaitCursor wait;
    VARIANT main, root;
    VariantInit(&main);
    VariantInit(&root);
    FillParameters(*data, &main, &root);
    // A data store of that name is never replaced: whatever it holds stays, and the creation fails.
    hr = KsToolsNewDatastore(computer, data->name, &main, &root, &error);
    VariantClear(&main);
    VariantClear(&root);
    if (SUCCEEDED(hr)) {
      hr = FillDataStore(*data, progress, &error);
      // No data store stays behind without its vault, nor one the administrator stopped.
      if (FAILED(hr)) KsToolsDeleteDatastore(computer, data->name, nullptr);
    }
  }
  ToolCommand shown;
  if (computer) shown.computer = data->computer;
  shown.vault = data->name;
  if (data->import) {
    BStr display(KsGetComputerDisplayName(data->sourceComputer.IsEmpty() ? nullptr : data->sourceComputer.GetString()));
    shown.detail1 = CString(display.View());
    shown.detail2 = data->sourceVault;
  } else {
    shown.detail2 = data->name;
  }
  const DWORD code = data->import ? (FAILED(hr) ? KSTOOLS_E_CANNOTIMPORTVAULT : KSTOOLS_S_VAULTIMPORTED)
                                  : (FAILED(hr) ? KSTOOLS_E_CANNOTCREATEVAULT : KSTOOLS_S_VAULTCREATED);
  ToolMessages::Show(parent, code, hr, error.Get(), shown, 0);
  data->result = hr;
  return hr;
}
