// The local-server object (KSLocalServer): the object layer's server, created aggregated inside this object in
// the vault server's apartment, reached by clients through the fixed list of the server's faces below.
#pragma once

#include <Com/ObjectRoot.h>

#include <atomic>

// {88CB6B00-B4AD-11D0-A75C-002018345407}
inline constexpr CLSID CLSID_KSLocalServer = {0x88CB6B00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// The object layer's server class {67CB6C81-B4AD-11D0-A75C-002018345407}.
inline constexpr CLSID CLSID_KSObjectLayerServer = {0x67CB6C81, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

class CKSLocalServer final : public CvObjectRoot, public IUnknown {
 public:
  CKSLocalServer();
  ~CKSLocalServer() override;
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT FinalConstruct() override;
  void FinalRelease() override;

  // The faces of the aggregated server handed out (everything else answers E_NOINTERFACE).
  static bool IsForwarded(REFIID iid);

 private:
  IUnknown* server_ = nullptr;  // the aggregated server's non-delegating IUnknown, owned
  std::atomic<LONG>* load_ = nullptr;
};
