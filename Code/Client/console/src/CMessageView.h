// The message view a node may show instead of its list: a title, a body and an icon.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ObjectRoot.h>

#include <QPointer>

class QLabel;

class CMessageView : public CvObjectRoot, public IMessageView {
 public:
  CMessageView(QLabel* icon, QLabel* title, QLabel* body);
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT SetTitleText(LPCOLESTR title) override;
  HRESULT SetBodyText(LPCOLESTR body) override;
  HRESULT SetIcon(IconIdentifier icon) override;
  HRESULT Clear() override;

 private:
  QPointer<QLabel> icon_;
  QPointer<QLabel> title_;
  QPointer<QLabel> body_;
};
