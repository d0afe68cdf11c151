// BStr: owns one BSTR (SysAllocString memory) and frees it when it goes. A null BSTR is the empty text.
#pragma once

#include <Base/Export.h>
#include <Com/OleAuto.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

CV_BEGIN_EXPORTS

class BStr {
 public:
  BStr() = default;
  // Copies the text; a null pointer gives a null BSTR. Allocation failure leaves the object null.
  explicit BStr(const OLECHAR* text) : s_(text ? SysAllocString(text) : nullptr) {}
  explicit BStr(std::u16string_view text)
      : s_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  BStr(const BStr& other) : s_(other.Copy()) {}
  BStr(BStr&& other) noexcept : s_(other.Detach()) {}
  BStr& operator=(const BStr& other) {
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
  }
  BStr& operator=(BStr&& other) noexcept {
    if (this != std::addressof(other)) Attach(other.Detach());
    return *this;
  }
  ~BStr() { SysFreeString(s_); }

  BSTR Get() const { return s_; }
  operator BSTR() const { return s_; }
  UINT Length() const { return SysStringLen(s_); }
  bool Empty() const { return Length() == 0; }
  std::u16string_view View() const { return s_ ? std::u16string_view(s_, Length()) : std::u16string_view(); }

  // Takes ownership of s (the current text is freed).
  void Attach(BSTR s) {
    if (s != s_) SysFreeString(s_);
    s_ = s;
  }
  // Gives up ownership: the caller frees the result.
  BSTR Detach() { return std::exchange(s_, nullptr); }
  // A new BSTR with the same text (embedded zeros kept) that the caller frees; null for a null text.
  BSTR Copy() const { return s_ ? SysAllocStringLen(s_, Length()) : nullptr; }
  // Frees the text and returns the slot for an out parameter that hands over a new BSTR.
  BSTR* operator&() {
    Attach(nullptr);
    return &s_;
  }
  // The slot for an in/out parameter: the callee reads the text held and may free it and leave a new one, which
  // this then owns. Unlike operator&, the text is kept for the callee to read.
  BSTR* InOut() { return &s_; }

 private:
  BSTR s_ = nullptr;
};

// The text of a BSTR (embedded zeros kept) as an owned string; the empty text for a null BSTR.
inline std::u16string BStrText(BSTR text) {
  return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

CV_END_EXPORTS
