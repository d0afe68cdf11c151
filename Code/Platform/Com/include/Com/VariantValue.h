// VariantValue: owns one VARIANT and clears it (VariantClear) when it goes.
#pragma once

#include <Base/Export.h>
#include <Com/OleAuto.h>

#include <memory>

CV_BEGIN_EXPORTS

class VariantValue {
 public:
  VariantValue() { VariantInit(&v_); }
  explicit VariantValue(LONG value) : VariantValue() {
    v_.vt = VT_I4;
    v_.lVal = value;
  }
  explicit VariantValue(bool value) : VariantValue() {
    v_.vt = VT_BOOL;
    v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  explicit VariantValue(double value) : VariantValue() {
    v_.vt = VT_R8;
    v_.dblVal = value;
  }
  // Copies the text into a new BSTR (VT_BSTR; VT_EMPTY when the copy fails).
  explicit VariantValue(const OLECHAR* text) : VariantValue() {
    v_.bstrVal = SysAllocString(text ? text : u"");
    if (v_.bstrVal) v_.vt = VT_BSTR;
  }
  // A BSTR or other writable wide text is a text too, not the VT_BOOL its pointer would convert to.
  explicit VariantValue(OLECHAR* text) : VariantValue(static_cast<const OLECHAR*>(text)) {}
  // Any other pointer would silently become a VT_BOOL: say which value is meant instead.
  template <typename T>
  VariantValue(T*) = delete;
  // Deep copy of any VARIANT (VariantCopy); VT_EMPTY when the copy fails.
  VariantValue(const VARIANT& other) : VariantValue() { VariantCopy(&v_, &other); }
  VariantValue(const VariantValue& other) : VariantValue(other.v_) {}
  VariantValue(VariantValue&& other) noexcept : VariantValue() {
    v_ = other.v_;
    VariantInit(&other.v_);
  }
  VariantValue& operator=(const VariantValue& other) {
    if (this != std::addressof(other)) VariantCopy(&v_, &other.v_);
    return *this;
  }
  VariantValue& operator=(VariantValue&& other) noexcept {
    if (this != std::addressof(other)) {
      VariantClear(&v_);
      v_ = other.v_;
      VariantInit(&other.v_);
    }
    return *this;
  }
  ~VariantValue() { VariantClear(&v_); }

  const VARIANT& Get() const { return v_; }
  VARIANT* Ptr() { return &v_; }
  VARTYPE Type() const { return v_.vt; }
  HRESULT Clear() { return VariantClear(&v_); }
  // Takes over v (the current value is cleared); v is left VT_EMPTY.
  void Attach(VARIANT* v) {
    VariantClear(&v_);
    v_ = *v;
    VariantInit(v);
  }
  // Moves the value out to *out (which must not hold a value that needs clearing); this becomes VT_EMPTY.
  void Detach(VARIANT* out) {
    *out = v_;
    VariantInit(&v_);
  }
  // Copies the value into *out (cleared first); the caller owns the copy.
  HRESULT CopyTo(VARIANT* out) const { return VariantCopy(out, &v_); }
  // Clears the value and returns the slot for an out parameter that hands over a new VARIANT.
  VARIANT* operator&() {
    VariantClear(&v_);
    return &v_;
  }

 private:
  VARIANT v_;
};

CV_END_EXPORTS
