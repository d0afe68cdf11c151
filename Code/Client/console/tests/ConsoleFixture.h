// The console tests' ground: a private state root (the registry the snap-in is registered in), a private
// configuration folder (the console file), the test snap-in loaded and registered, and its probe cleared.
#pragma once

#include "TestSnapinProbe.h"

#include <Console/ConsoleWindow.h>

#include <Base/StateRoot.h>
#include <Modules/Modules.h>

#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A console window on the test's console file, with the test snap-in added (fresh) or opened from the file.
  std::unique_ptr<ConsoleWindow> NewConsole(bool addSnapin = true);
  // The scope item at that path of names (the root's name first); fails the test when missing.
  QTreeWidgetItem* Scope(ConsoleWindow& console, const QStringList& path);
  // Expands the root and selects the node at the path.
  QTreeWidgetItem* Select(ConsoleWindow& console, const QStringList& path);
  bool Logged(const std::string& event) const;

  TestSnapinProbe* probe_ = nullptr;
  std::unique_ptr<CvTempStateRoot> root_;
  QTemporaryDir config_;
  QByteArray previousConfig_;
  bool hadConfig_ = false;
  HMODULE module_ = nullptr;
};
