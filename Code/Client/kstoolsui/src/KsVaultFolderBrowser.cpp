#include "KsVaultFolderBrowser.h"

#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsedmRepository.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

constexpr LONG kSubFolders = 2;
constexpr int kIdRole = Qt::UserRole;
constexpr int kReadRole = Qt::UserRole + 1;

struct FolderEntry {
  std::u16string id;
  std::u16string name;
};

// The ID text and the display name of a row of a folder's elements: a file-system object, else a stored object
// whose file-system object the repository finds by its ID.
HRESULT EntryOf(IKSDocumentRepository* repository, IDispatch* row, FolderEntry* entry) {
  ComPtr<IKSFSObject> object;
  HRESULT hr = row->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) {
    ComPtr<DKSObject> stored;
    if (FAILED(hr = row->QueryInterface(IID_DKSObject, reinterpret_cast<void**>(&stored)))) return hr;
    BStr id;
    ComPtr<IDispatch> found;
    if (FAILED(hr = stored->GetIDText(&id)) || FAILED(hr = repository->GetFSObject(id.Get(), &found))) return hr;
    if (!found) return E_UNEXPECTED;
    if (FAILED(hr = found->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&object)))) return hr;
  }
  BStr id, name;
  if (FAILED(hr = object->get_ID(&id)) || FAILED(hr = object->get_DisplayName(&name))) return hr;
  entry->id = BStrText(id.Get());
  entry->name = BStrText(name.Get());
  return S_OK;
}

// The sub-folders of the folder with that ID text.
HRESULT SubFolders(IKSDocumentRepository* repository, const std::u16string& id, std::vector<FolderEntry>* out) {
  ComPtr<IDispatch> found, elements;
  ComPtr<IKSFolder> folder;
  ComPtr<IKSTableViewCollectionBase> rows;
  HRESULT hr = repository->GetFSObject(BStr(id).Get(), &found);
  if (SUCCEEDED(hr) && !found) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = found->QueryInterface(IID_IKSFolder, reinterpret_cast<void**>(&folder));
  if (SUCCEEDED(hr)) hr = folder->get_Elements(kSubFolders, nullptr, 0, &elements);
  if (SUCCEEDED(hr) && !elements) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = elements->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows));
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = rows->get_Count(&count);
  for (LONG row = 0; SUCCEEDED(hr) && row < count; ++row) {
    VariantValue index(row);
    VariantValue item;
    if (FAILED(hr = rows->Item(index.Get(), item.Ptr()))) break;
    if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) continue;
    FolderEntry entry;
    if (SUCCEEDED(hr = EntryOf(repository, item.Get().pdispVal, &entry))) out->push_back(std::move(entry));
  }
  return hr;
}

QTreeWidgetItem* NewItem(const FolderEntry& entry) {
  auto* item = new QTreeWidgetItem(QStringList(QString::fromStdU16String(entry.name)));
  item->setData(0, kIdRole, QString::fromStdU16String(entry.id));
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

}  // namespace

KsVaultFolderBrowser::KsVaultFolderBrowser(QWidget* owner)
    : QDialog(owner),
      prompt_(new QLabel(this)),
      tree_(new QTreeWidget(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setWindowTitle(tr("Vault Folder"));
  prompt_->setWordWrap(true);
  prompt_->hide();
  tree_->setObjectName(QStringLiteral("folders"));
  tree_->setHeaderHidden(true);
  tree_->setSortingEnabled(true);
  tree_->sortByColumn(0, Qt::AscendingOrder);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(tree_);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Expand(item); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(current != nullptr);
  });
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
}

KsVaultFolderBrowser::~KsVaultFolderBrowser() = default;

void KsVaultFolderBrowser::SetRepository(IKSDocumentRepository* repository) { repository_ = repository; }

void KsVaultFolderBrowser::SetPrompt(const QString& prompt) {
  prompt_->setText(prompt);
  prompt_->setVisible(!prompt.isEmpty());
}

HRESULT KsVaultFolderBrowser::Show(bool* confirmed) {
  *confirmed = false;
  chosen_.clear();
  if (!repository_) return E_UNEXPECTED;
  if (HRESULT hr = AddRoot(); FAILED(hr)) return hr;
  *confirmed = exec() == QDialog::Accepted;
  return S_OK;
}

HRESULT KsVaultFolderBrowser::AddRoot() {
  tree_->clear();
  ComPtr<IDispatch> rootObject;
  ComPtr<IKSFSObject> root;
  HRESULT hr = repository_->get_Root(&rootObject);
  if (SUCCEEDED(hr) && !rootObject) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = rootObject->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&root));
  BStr id, name;
  if (SUCCEEDED(hr)) hr = root->get_ID(&id);
  if (SUCCEEDED(hr)) hr = root->get_DisplayName(&name);
  if (FAILED(hr)) return hr;
  FolderEntry entry{BStrText(id.Get()), name.Empty() ? u"\\" : BStrText(name.Get())};
  QTreeWidgetItem* item = NewItem(entry);
  tree_->addTopLevelItem(item);
  tree_->setCurrentItem(item);
  item->setExpanded(true);
  return S_OK;
}

void KsVaultFolderBrowser::Expand(QTreeWidgetItem* item) {
  if (item->data(0, kReadRole).toBool()) return;
  item->setData(0, kReadRole, true);
  std::vector<FolderEntry> folders;
  // A level that cannot be read shows what was found of it; the browser stays usable for the rest.
  SubFolders(repository_.Get(), item->data(0, kIdRole).toString().toStdU16String(), &folders);
  for (const FolderEntry& folder : folders) item->addChild(NewItem(folder));
  if (folders.empty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void KsVaultFolderBrowser::accept() {
  QTreeWidgetItem* current = tree_->currentItem();
  if (!current) return;
  chosen_ = current->data(0, kIdRole).toString().toStdU16String();
  QDialog::accept();
}
