// The full-text filter installed beside the vault server: the tools library runs it on one file to test whether
// the content indexing could take text from that file. Created by CLSID through the platform's activation (this
// library's module registers it).
#pragma once

#include "IKSTemplateCommandSet.h"

#include <Com/ObjectRoot.h>

class FullTextFilter final : public CvObjectRoot, public IKSFullTextFilter, public ISupportErrorInfo {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // Reads the file at path (the platform's path rules) as text: UTF-16 when it starts with that byte-order mark,
  // else UTF-8. S_OK when it holds a word (a letter or a digit), S_FALSE when it holds none. The two numbers
  // are not used. No path: E_INVALIDARG; a file that cannot be opened or read: its Win32 code as an HRESULT.
  // Failures come with an error object.
  HRESULT Run(BSTR path, LONG second, LONG third) override;
};
