// The in-process archiving and template class: archives the documents of a vault folder into an archive database
// in a destination folder and, when asked, removes what was archived from the vault; exports a vault's settings
// into an environment template file and applies a loaded template to an open vault. Created by CLSID through the
// platform's activation (this library's module registers it), so the tools library, the console programs and the
// vault server (for a vault on another computer) find it like any in-process class.
#pragma once

#include "EnvironmentTemplateFile.h"
#include "IKSArchiveCommandSet.h"
#include "IKSTemplateCommandSet.h"

#include <Com/ObjectRoot.h>

class ArchiveTemplateCommandSet final : public CvObjectRoot,
                                        public IKSArchiveCommandSet,
                                        public IKSEnvTemplate,
                                        public IKSEnvTemplateInfo,
                                        public IKSEnvTemplateInfo2,
                                        public IKSEnvTemplateExport,
                                        public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // IDispatch: no type information and no late binding (callers use the interface's slots).
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argumentError) override;

  // The archiving and template interfaces' failures come with an error object: the vault's own when the vault
  // refused, else one saying what this class could not do.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // Places of methods no caller uses.
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }

  // Environment templates (EnvironmentTemplateFile says what one holds). LoadTemplate reads the file named by a
  // VT_BSTR (anything else E_INVALIDARG; a missing file ERROR_FILE_NOT_FOUND, one that is no template
  // ERROR_INVALID_DATA, as HRESULTs); a failed load leaves no template loaded. ApplyTemplate writes the loaded
  // template's settings to the open vault (E_UNEXPECTED before a successful load, E_POINTER without a vault).
  HRESULT ApplyTemplate(IKSDocumentRepository* repository) override;
  HRESULT LoadTemplate(VARIANT file) override;
  // Which parts the loaded template holds (all false before a load): the vault settings, the work-area
  // settings, the file-access setting.
  HRESULT get_FirstFlag(VARIANT_BOOL* flag) override;
  HRESULT get_SecondFlag(VARIANT_BOOL* flag) override;
  HRESULT get_ThirdFlag(VARIANT_BOOL* flag) override;
  // Writes the settings of dataStore's default vault on computer (null or empty: this computer) into the template
  // file "<dataStore>.vet" in destination, an existing folder, replacing one there, and returns its path. value
  // (the caller's window) is not used. Missing names: E_INVALIDARG; a destination that is no folder:
  // ERROR_PATH_NOT_FOUND as an HRESULT; the vault is only read, opened outside user mode.
  HRESULT ExportTemplate(LONG value, BSTR computer, BSTR dataStore, BSTR destination, BSTR* path) override;

 private:
  EnvironmentTemplateFile template_;
  bool loaded_ = false;

  // Archives the documents directly in vaultFolder (a path from the vault's root, with or without its leading
  // backslash, such as "Projects"; "\" is the root) of the default vault of dataStore on computer (null or empty:
  // this computer) into a new archive database in destination, an existing folder. selector chooses the revisions
  // of each document (VT_NULL the current one; VT_I4 0 the outdated ones, -N all but the N newest, D > 0 the
  // outdated ones older than D days, 0x80000000 all of them). options: 0x4 skips the revisions last changed before
  // the latest earlier archiving of the same folder in destination; 0x40 keeps no content; 0x80 adds the folder and
  // its ancestors with their properties; 0x100 adds each archived revision's references. Once the archive is
  // complete and closed, 0x18 removes from the vault what was archived of each document when those are its oldest
  // revisions (with all revisions: the whole document), and 0x10 alone removes only the content of those same
  // revisions, which stay with their properties; all of it or, where the vault refuses one, none. A revision whose
  // content the vault does not hold is archived without content. Missing names or paths: E_INVALIDARG; a
  // destination that is not a folder: ERROR_PATH_NOT_FOUND; a removal with 0x40 (the archive would hold no
  // content): E_INVALIDARG; a removal with the current revision alone, or 0x10 alone with all revisions (the
  // current revision keeps its content): E_NOTIMPL; all of these with nothing written, before the vault is opened.
  HRESULT ArchiveVaultFolder(LONG value, IKSProgress* progress, BSTR computer, BSTR dataStore, BSTR vaultFolder,
                             BSTR destination, VARIANT selector, LONG format, LONG options) override;
};
