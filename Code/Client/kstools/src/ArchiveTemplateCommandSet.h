// The in-process archiving class: archives the documents of a vault folder into an archive database in a
// destination folder and, when asked, removes what was archived from the vault. Created by CLSID through the
// platform's activation (this library's module registers it), so the tools library's archiving and the console
// program find it like any in-process class.
#pragma once

#include "IKSArchiveCommandSet.h"

#include <Com/ObjectRoot.h>

class ArchiveTemplateCommandSet final : public CvObjectRoot, public IKSArchiveCommandSet, public ISupportErrorInfo {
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

  // The archiving interface's failures come with an error object: the vault's own when the vault refused, else
  // one saying what this class could not do.
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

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
