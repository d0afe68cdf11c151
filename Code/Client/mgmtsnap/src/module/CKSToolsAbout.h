// What the console shows of the snap-in before it is added: its description, provider, version and pictures.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ObjectRoot.h>

#include <QImage>

class CKSToolsAbout : public CvObjectRoot, public ISnapinAbout {
 public:
  CKSToolsAbout();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetSnapinDescription(LPOLESTR* description) override;
  HRESULT GetProvider(LPOLESTR* provider) override;
  HRESULT GetSnapinVersion(LPOLESTR* version) override;
  HRESULT GetSnapinImage(void** icon) override;
  HRESULT GetStaticFolderImage(void** smallImage, void** smallOpenImage, void** largeImage, DWORD* mask) override;

 private:
  QImage small_;
  QImage large_;
};
