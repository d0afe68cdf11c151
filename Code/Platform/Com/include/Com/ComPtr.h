// ComPtr<T>: holds one reference on an interface pointer and releases it when it goes. The only place besides
// the object base classes where AddRef/Release are called by hand.
#pragma once

#include <Base/Export.h>
#include <Base/Errors.h>
#include <Com/InterfaceTraits.h>

#include <cstddef>
#include <type_traits>
#include <utility>

CV_BEGIN_EXPORTS

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference on p (the caller keeps its own).
  ComPtr(T* p) : p_(p) { AddRefIfAny(); }
  ComPtr(const ComPtr& other) : p_(other.p_) { AddRefIfAny(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  // From a pointer to a derived interface (ComPtr<IUnknown> from ComPtr<IStream>): a new reference.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& other) : p_(other.Get()) {
    AddRefIfAny();
  }
  ~ComPtr() { ReleaseIfAny(); }

  ComPtr& operator=(const ComPtr& other) {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Releases the held reference and returns the slot for an out parameter that hands over a reference.
  T** operator&() {
    Reset();
    return &p_;
  }
  // Same as operator&, for call sites that want to say it.
  T** ReleaseAndGetAddressOf() { return &*this; }

  // Takes over the caller's reference on p; the held one is released.
  void Attach(T* p) {
    ReleaseIfAny();
    p_ = p;
  }
  // Hands the held reference to the caller.
  T* Detach() { return std::exchange(p_, nullptr); }
  void Reset() {
    T* old = std::exchange(p_, nullptr);
    if (old) old->Release();
  }
  void Swap(ComPtr& other) noexcept { std::swap(p_, other.p_); }

  // Gives *out a new reference on the held pointer (null when empty). E_POINTER for null out.
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }
  // QueryInterface for U into *out, which then owns the reference (pass &otherComPtr). *out is null on failure;
  // E_POINTER when empty or out is null.
  template <class U>
  HRESULT As(U** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!p_) return E_POINTER;
    return p_->QueryInterface(CvIidOf<U>(), reinterpret_cast<void**>(out));
  }
  // The same, returning an empty pointer on failure.
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> out;
    As<U>(&out);
    return out;
  }

 private:
  void AddRefIfAny() {
    if (p_) p_->AddRef();
  }
  void ReleaseIfAny() {
    if (p_) p_->Release();
  }

  T* p_ = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) {
  return a.Get() == b.Get();
}
template <class T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) {
  return a.Get() == nullptr;
}

CV_END_EXPORTS
