// CKSSectionContextTexts: the replacement texts of the vault server's context placeholders (KsContextPlaceholders.h)
// as a section gives them: "%CURRENTREPCONTEXTPATH%" is the section's context path, "%CURRENTWPCONTEXTPATH%" the
// same path without its last element while the section works in a user's own context (the user context stands
// for the work package it belongs to). "%CURRENTWORKAREA%" is the display name of the work package the section
// works in (that of a user's own context for one): a work package's context's name, or in the main area the
// vault's name, as the repository that stands for the main area gives it. Without a section:
// KSEDM_E_NOREPOSITORYOPENED.
//
// Threads: the section's apartment.
#pragma once

#include "search/KsContextPlaceholders.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomSection.h>

#include <string_view>

namespace edm {

class CKSSectionContextTexts : public KsContextTexts {
 public:
  // section: held for the texts' lifetime.
  explicit CKSSectionContextTexts(IKSSection* section) : section_(section) {}

  HRESULT WorkAreaName(CKSError& error, std::u16string* text) override;
  HRESULT RepositoryContextPath(CKSError& error, std::u16string* text) override;
  HRESULT WorkPackageContextPath(CKSError& error, std::u16string* text) override;

  // path without its last "\" element ("\A\B" gives "\A"; "\A" gives "").
  static std::u16string_view WithoutLastElement(std::u16string_view path);

 private:
  ComPtr<IKSSection> section_;
};

}  // namespace edm
