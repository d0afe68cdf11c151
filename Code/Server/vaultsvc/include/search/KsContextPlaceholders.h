// The placeholders of condition values that the vault server replaces itself (the object layer replaces
// "%CURRENTUSER%" and its kin later): "%CURRENTWORKAREA%" (the current work package's display name),
// "%CURRENTREPCONTEXTPATH%" (the section's context path) and "%CURRENTWPCONTEXTPATH%" (that path without its last
// element when the section works in a user context).
//
// Every occurrence is replaced, letter case ignored, wherever it stands in the text (also after another "%"), and
// the scan goes on after the inserted text: a replacement is never searched again, so a replacement that holds the
// placeholder itself is inserted once and cannot make the expansion loop.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <string>
#include <string_view>

class CKSError;

namespace edm {

// Where the replacement texts come from. Each is asked at most once per expansion, and only when a value holds its
// placeholder. A failure is raised on the error object given to the expansion and returned.
class KsContextTexts {
 public:
  virtual ~KsContextTexts() = default;
  virtual HRESULT WorkAreaName(CKSError& error, std::u16string* text) = 0;
  virtual HRESULT RepositoryContextPath(CKSError& error, std::u16string* text) = 0;
  virtual HRESULT WorkPackageContextPath(CKSError& error, std::u16string* text) = 0;
};

// text with every occurrence of placeholder replaced; *count (may be null) gets the number replaced. An empty
// placeholder replaces nothing.
std::u16string KsReplacePlaceholder(std::u16string_view text, std::u16string_view placeholder,
                                    std::u16string_view replacement, size_t* count = nullptr);

// Replaces placeholder in the VT_BSTR elements of values[0..count) in place; other elements stay. E_OUTOFMEMORY
// raised when a new text cannot be made (the element then keeps its old text).
HRESULT KsReplacePlaceholderInValues(CKSError& error, std::u16string_view placeholder,
                                     std::u16string_view replacement, size_t count, VARIANT* values);

// Expands the three placeholders, in the order work area, repository context path, work-package context path,
// over values[0..count). texts may be null while no value holds any of them; a value that does needs it
// (E_NOTIMPL raised without one). The failure of a text ends the expansion.
HRESULT KsExpandContextPlaceholders(CKSError& error, KsContextTexts* texts, size_t count, VARIANT* values);

}  // namespace edm
