// The snap-in tests' ground: a private state root (its registry), a private configuration folder (the console
// file), the snap-in module loaded from its build output and registered there, as an installation registers it.
#pragma once

#include <Console/ConsoleWindow.h>

#include <Base/StateRoot.h>
#include <Modules/Modules.h>

#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class SnapinTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one of the module's exported entry points (DllRegisterServer, DllUnregisterServer).
  HRESULT CallEntry(const char* name);
  // A console window on the test's console file with the snap-in added.
  std::unique_ptr<ConsoleWindow> NewConsole();
  // The top-level scope item of the snap-in (its root node).
  QTreeWidgetItem* RootItem(ConsoleWindow& console);
  // The texts of the result list's rows, column 0.
  QStringList ResultNames(ConsoleWindow& console);
  // Writes a DWORD of the snap-in's machine key.
  void SetSnapinSetting(const char16_t* name, DWORD value);

  std::unique_ptr<CvTempStateRoot> root_;
  QTemporaryDir config_;
  QByteArray previousConfig_;
  bool hadConfig_ = false;
  HMODULE module_ = nullptr;
};
