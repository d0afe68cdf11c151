// The test snap-in's two property pages of a node: General (its name, which may not be empty) and Details (a size,
// which must be a number). They share the node, the sheet's change handle and free the handle with the last page.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <QPointer>

#include <memory>

class QLineEdit;
class TestComponentData;

struct TestPageShared {
  TestPageShared(TestComponentData* data, LPARAM cookie, LONG_PTR handle);
  ~TestPageShared();
  ComPtr<TestComponentData> data;
  LPARAM cookie;
  LONG_PTR handle;
};

class TestPropertyPage : public CvObjectRoot, public IConsolePropertyPage {
 public:
  enum Kind { General, Details };
  TestPropertyPage(Kind kind, std::shared_ptr<TestPageShared> shared);
  ~TestPropertyPage() override;
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetTitle(BSTR* title) override;
  HRESULT Create(void* parent) override;
  HRESULT SetActive() override;
  HRESULT KillActive() override;
  HRESULT Apply() override;
  HRESULT Reset() override;

 private:
  Kind kind_;
  std::shared_ptr<TestPageShared> shared_;
  QPointer<QLineEdit> edit_;
};
