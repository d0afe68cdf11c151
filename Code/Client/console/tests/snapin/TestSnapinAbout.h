// The test snap-in's about class: what the console shows of it before it is added.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ObjectRoot.h>

#include <QImage>

class TestSnapinAbout : public CvObjectRoot, public ISnapinAbout {
 public:
  TestSnapinAbout();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetSnapinDescription(LPOLESTR* description) override;
  HRESULT GetProvider(LPOLESTR* provider) override;
  HRESULT GetSnapinVersion(LPOLESTR* version) override;
  HRESULT GetSnapinImage(void** icon) override;
  HRESULT GetStaticFolderImage(void** small, void** smallOpen, void** large, DWORD* mask) override;

 private:
  QImage picture_;
};
