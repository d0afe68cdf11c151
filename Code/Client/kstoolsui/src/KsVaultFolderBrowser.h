// The vault folder browser: the folder tree of an open vault, from its root folder down, each level read when it is
// first opened, with a prompt above it. OK needs a chosen folder; afterwards FolderId is its ID text, which the
// repository's IDToPath turns into the folder's path.
#pragma once

#include <Base/Types.h>
#include <Com/ComPtr.h>

#include <QDialog>

#include <string>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
struct IKSDocumentRepository;

class KsVaultFolderBrowser : public QDialog {
 public:
  explicit KsVaultFolderBrowser(QWidget* owner);
  ~KsVaultFolderBrowser() override;

  // The browser's own options; none is defined yet, so a value is only kept.
  void SetOption(LONGLONG option) { option_ = option; }
  void SetPrompt(const QString& prompt);
  // The open vault whose folders are shown (the browser holds a reference while it lives).
  void SetRepository(IKSDocumentRepository* repository);
  // Shows the tree modally; S_OK with *confirmed telling whether the administrator chose a folder with OK, or the
  // failure of reading the root folder (nothing shown).
  HRESULT Show(bool* confirmed);
  // The chosen folder's ID text; empty before a confirmed Show.
  const std::u16string& FolderId() const { return chosen_; }

  void accept() override;

 private:
  HRESULT AddRoot();
  void Expand(QTreeWidgetItem* item);

  LONGLONG option_ = 0;
  ComPtr<IKSDocumentRepository> repository_;
  std::u16string chosen_;
  QLabel* prompt_;
  QTreeWidget* tree_;
  QDialogButtonBox* buttons_;
};
