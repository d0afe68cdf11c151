// The page creators the nodes call from CreatePropertyPages. Each gives the page (the caller's reference) or null
// when the page cannot be made; on null nothing of it is left (the notify handle freed when ownsHandle). A
// computer that is null or empty means this computer; strings are copied.
#pragma once

#include <Console/ConsoleHost.h>

#include <Base/Types.h>
#include <Com/ComPtr.h>

class CKSToolsRootNode;

using PageHandle = ComPtr<IConsolePropertyPage>;

// Adds page to the sheet when it was made: S_OK, S_FALSE for no page, or the callback's failure.
HRESULT KsAddPage(IPropertySheetCallback* callback, const PageHandle& page);

// "Service": a service of the computer (service null: a page with nothing to show or write).
PageHandle KsCreateServicePage(const char16_t* computer, const char16_t* service, IDataObject* data, LONG_PTR handle,
                               bool ownsHandle);
// "Select Computer" of the root node: in the add-snap-in wizard (addSnapin), in a wizard (wizard) or in the root's
// sheet. Without a notify handle the root is retargeted at once when the page applies.
PageHandle KsCreateRootPage(CKSToolsRootNode* root, LONG_PTR handle, bool wizard, bool addSnapin, bool ownsHandle);
// "Settings" of the vault server: Task Server, mail server and Enterprise Server settings.
PageHandle KsCreateServerSettingsPage(const char16_t* computer, IDataObject* data, LONG_PTR handle, bool ownsHandle);
// "Webvane" of the web access node: the computer's web client settings.
PageHandle KsCreateWebAccessPage(const char16_t* computer);
// "Vault" of a vault node: null when the data store's parameters cannot be read or name no known engine.
PageHandle KsCreateVaultPage(const char16_t* computer, const char16_t* dataStore, const char16_t* vault,
                             IDataObject* data, LONG_PTR handle, bool ownsHandle);
// "Engine" of the vault server: performance, security-role assignment and the MS SQL Server engine's account.
PageHandle KsCreateEnginePage(const char16_t* computer);
// "Web Location" of a published web location (key: its name among the computer's published locations).
PageHandle KsCreateWebLocationPage(const char16_t* computer, const char16_t* key, IDataObject* data, LONG_PTR handle,
                                   bool ownsHandle);
// "Advanced Features" of a vault node: audit and notification connection strings, project workflow, packages and
// the vault's optional extensions; null when the data store's settings cannot be read.
PageHandle KsCreateAdvancedFeaturesPage(const char16_t* computer, const char16_t* dataStore, const char16_t* section,
                                        IDataObject* data, LONG_PTR handle, bool ownsHandle);
// "Content Indexing" of a vault node: full-text indexing, its indexer and the text filter's scheduled task; null
// when the data store's indexing settings cannot be read.
PageHandle KsCreateContentIndexingPage(const char16_t* computer, const char16_t* dataStore, IDataObject* data,
                                       LONG_PTR handle, bool ownsHandle);
