// How the console window keeps its state and talks to its snap-ins.
//
// State:
//   nodes_      every scope item by its handle (HSCOPEITEM, never reused): the snap-in's cookie, the snap-in's site,
//               the tree item, whether the snap-in has been asked for its children (MMCN_EXPAND is sent once).
//   rows_       every row of the result pane by its handle (HRESULTITEM): a snap-in's item (cookie, texts given or
//               asked with GetDisplayInfo) or a child scope item of the shown node.
//   shown_      the scope item whose component fills the result pane, 0 when none; shownSite_ its site.
//   life_       alive while the snap-ins are; property-change notices check it before they are delivered.
//
// Invariants:
//   1. rows_ holds only rows of the shown node; clearResultPane() empties it before another node is shown.
//   2. A node leaves nodes_ only after the selection has left it and its row left the result pane.
//   3. Every call into a snap-in happens on the window's thread; notices from other threads are queued to it.
//   4. After closeSnapins() no snap-in is called again: sites are detached, life_ is reset, nodes are gone.
//
// Selecting a scope item: the shown node is told MMCN_SHOW(false) and its toolbar deselected; the new node is
// enumerated (MMCN_EXPAND) if it never was, asked for its view type, given the result image list (MMCN_ADD_IMAGES),
// told MMCN_SHOW(true), then MMCN_SELECT with the verbs reset, and its control bar owner ControlbarNotify(MMCN_SELECT).
#include <Console/ConsoleWindow.h>

#include "CConsoleVerb.h"
#include "CContextMenuCallback.h"
#include "CImageList.h"
#include "CMessageView.h"
#include "CConsoleSite.h"

#include <Console/PropertySheetDialog.h>
#include <Console/SnapinRegistry.h>

#include <Base/LocalMemory.h>
#include <Com/ComBase.h>
#include <Com/Streams.h>
#include <ComRuntime/Activation.h>

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kIdRole = Qt::UserRole;            // HSCOPEITEM of a scope item, HRESULTITEM of a result row
constexpr int kParamRole = Qt::UserRole + 1;     // the snap-in's cookie of a result row
constexpr int kCallbackRole = Qt::UserRole + 2;  // the row's texts come from GetDisplayInfo
constexpr int kScopeRole = Qt::UserRole + 3;     // a result row that shows a child scope item: its HSCOPEITEM
constexpr DWORD kSortDescending = 0x1;
constexpr int kAutoWidth = -1;

QString Text(const OLECHAR* text) { return text ? QString::fromUtf16(text) : QString(); }

}  // namespace

struct ConsoleWindow::Snapin {
  CLSID clsid{};
  ComPtr<IComponentData> data;
  ComPtr<IComponent> component;
  ComPtr<CConsoleSite> site;
  HSCOPEITEM root = 0;
};

ConsoleWindow::ConsoleWindow(const QString& consoleFile, QWidget* parent)
    : QMainWindow(parent),
      file_(consoleFile.isEmpty() ? DefaultConsoleFile() : consoleFile),
      scopeImages_(new CImageList),
      resultImages_(new CImageList),
      verbs_(new CConsoleVerb),
      help_([](const QString& topic) { QDesktopServices::openUrl(QUrl::fromUserInput(topic)); }),
      life_(std::make_shared<int>(0)) {
  buildWindow();
}

ConsoleWindow::~ConsoleWindow() { closeSnapins(); }

QString ConsoleWindow::DefaultConsoleFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/corvana/console/Default.json");
}

void ConsoleWindow::buildWindow() {
  setWindowTitle(tr("Console"));
  auto* splitter = new QSplitter(this);
  scope_ = new QTreeWidget(splitter);
  scope_->setObjectName(QStringLiteral("ScopeTree"));
  scope_->setHeaderHidden(true);
  scope_->setContextMenuPolicy(Qt::CustomContextMenu);
  pane_ = new QStackedWidget(splitter);
  results_ = new QTreeWidget(pane_);
  results_->setObjectName(QStringLiteral("ResultList"));
  results_->setRootIsDecorated(false);
  // Columns keep the widths the snap-in gives them.
  results_->header()->setStretchLastSection(false);
  results_->setContextMenuPolicy(Qt::CustomContextMenu);
  results_->setColumnCount(1);
  results_->setHeaderLabels({QString()});
  results_->setSelectionMode(QAbstractItemView::SingleSelection);
  pane_->addWidget(results_);

  messagePane_ = new QWidget(pane_);
  messagePane_->setObjectName(QStringLiteral("MessageView"));
  auto* messageLayout = new QHBoxLayout(messagePane_);
  auto* icon = new QLabel(messagePane_);
  icon->setAlignment(Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  auto* title = new QLabel(messagePane_);
  title->setObjectName(QStringLiteral("MessageTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* body = new QLabel(messagePane_);
  body->setObjectName(QStringLiteral("MessageBody"));
  body->setWordWrap(true);
  texts->addWidget(title);
  texts->addWidget(body);
  texts->addStretch();
  messageLayout->addWidget(icon);
  messageLayout->addLayout(texts, 1);
  pane_->addWidget(messagePane_);
  messageViewObject_ = ComPtr<CMessageView>(new CMessageView(icon, title, body));

  splitter->setStretchFactor(1, 3);
  setCentralWidget(splitter);
  for (int pane = 0; pane < kStatusPanes; ++pane) {
    statusPanes_[pane] = new QLabel(statusBar());
    statusPanes_[pane]->setTextFormat(Qt::PlainText);  // a snap-in's text, never markup
    statusBar()->addWidget(statusPanes_[pane], pane == 0 ? 2 : 1);
  }

  QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
  fileMenu->addAction(tr("&Add Snap-in..."), this, &ConsoleWindow::chooseSnapin);
  fileMenu->addAction(tr("&Save"), QKeySequence::Save, this, [this] { save(); });
  fileMenu->addAction(tr("E&xit"), QKeySequence::Quit, this, &QWidget::close);
  QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
  helpMenu->addAction(tr("&Help Topics"), QKeySequence::HelpContents, this, &ConsoleWindow::onContextHelp);

  connect(scope_, &QTreeWidget::itemExpanded, this, &ConsoleWindow::onExpanded);
  connect(scope_, &QTreeWidget::currentItemChanged, this, &ConsoleWindow::onScopeSelected);
  connect(scope_, &QWidget::customContextMenuRequested, this, &ConsoleWindow::showScopeContextMenu);
  connect(results_, &QTreeWidget::itemSelectionChanged, this, &ConsoleWindow::onResultSelected);
  connect(results_, &QTreeWidget::itemActivated, this, &ConsoleWindow::onResultActivated);
  connect(results_, &QWidget::customContextMenuRequested, this, &ConsoleWindow::showResultContextMenu);
  resize(900, 560);
}

// ---- snap-ins ----

HRESULT ConsoleWindow::addSnapin(const CLSID& clsid, const QByteArray& state) {
  if (closed_) return E_UNEXPECTED;
  auto snapin = std::make_unique<Snapin>();
  snapin->clsid = clsid;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IComponentData,
                                reinterpret_cast<void**>(&snapin->data));
  if (FAILED(hr)) return hr;
  snapin->site = ComPtr<CConsoleSite>(new CConsoleSite(this));
  IConsole2* console = snapin->site.Get();
  hr = snapin->data->Initialize(console);
  // The saved state comes after Initialize, so the snap-in may use the console while it loads.
  if (SUCCEEDED(hr)) hr = loadState(snapin->data.Get(), state);
  if (SUCCEEDED(hr)) hr = snapin->data->CreateComponent(&snapin->component);
  if (SUCCEEDED(hr) && !snapin->component) hr = E_UNEXPECTED;
  if (SUCCEEDED(hr)) hr = snapin->component->Initialize(console);
  if (FAILED(hr)) {
    if (snapin->component) snapin->component->Destroy(0);
    snapin->data->Destroy();
    snapin->site->detach();
    return hr;
  }
  snapin->site->setSnapin(snapin->data.Get(), snapin->component.Get());
  if (IExtendControlbar* owner = snapin->site->controlbarOwner()) owner->SetControlbar(snapin->site.Get());

  // The snap-in's static node: named by the snap-in (cookie 0), which learns its handle when it is expanded.
  auto node = std::make_unique<ScopeNode>();
  node->id = nextId_++;
  node->site = snapin->site.Get();
  node->callbackName = true;
  node->item = new QTreeWidgetItem(scope_);
  node->item->setData(0, kIdRole, static_cast<qlonglong>(node->id));
  node->item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  snapin->root = node->id;
  QTreeWidgetItem* item = node->item;
  nodes_[node->id] = std::move(node);
  snapins_.push_back(std::move(snapin));
  refreshNames(item);
  return S_OK;
}

void ConsoleWindow::chooseSnapin() {
  QList<RegisteredSnapin> snapins = SnapinRegistry::standAlone();
  if (snapins.isEmpty()) {
    QMessageBox::information(this, tr("Add Snap-in"), tr("No snap-in is registered on this computer."));
    return;
  }
  QStringList names;
  for (RegisteredSnapin& snapin : snapins) {
    SnapinRegistry::describe(&snapin);
    names << (snapin.description.isEmpty() ? snapin.name : tr("%1 - %2").arg(snapin.name, snapin.description));
  }
  bool chosen = false;
  const QString name = QInputDialog::getItem(this, tr("Add Snap-in"), tr("&Snap-in:"), names, 0, false, &chosen);
  if (!chosen) return;
  const HRESULT hr = addSnapin(snapins[static_cast<int>(names.indexOf(name))].clsid);
  if (FAILED(hr))
    QMessageBox::warning(this, tr("Add Snap-in"),
                         tr("The snap-in \"%1\" could not be loaded (0x%2).")
                             .arg(name)
                             .arg(static_cast<uint>(hr), 8, 16, QLatin1Char('0')));
}

HRESULT ConsoleWindow::loadState(IComponentData* data, const QByteArray& state) {
  ComPtr<IPersistStreamInit> init;
  ComPtr<IPersistStream> persist;
  if (FAILED(data->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&init))) &&
      FAILED(data->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))))
    return S_OK;  // a snap-in without state
  if (state.isEmpty()) return init ? init->InitNew() : S_OK;
  ComPtr<IStream> stream;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(hr)) hr = stream->Write(state.constData(), static_cast<ULONG>(state.size()), nullptr);
  LARGE_INTEGER start{};
  if (SUCCEEDED(hr)) hr = stream->Seek(start, 0, nullptr);
  if (SUCCEEDED(hr)) hr = init ? init->Load(stream.Get()) : persist->Load(stream.Get());
  return hr;
}

QByteArray ConsoleWindow::saveState(IComponentData* data) {
  ComPtr<IPersistStreamInit> init;
  ComPtr<IPersistStream> persist;
  if (FAILED(data->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&init))) &&
      FAILED(data->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist))))
    return QByteArray();
  ComPtr<IStream> stream;
  HGLOBAL block = nullptr;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (SUCCEEDED(hr)) hr = init ? init->Save(stream.Get(), TRUE) : persist->Save(stream.Get(), TRUE);
  if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream.Get(), &block);
  if (FAILED(hr)) return QByteArray();
  LARGE_INTEGER none{};
  ULARGE_INTEGER end{};
  stream->Seek(none, 1, &end);  // the stream's position is the length written
  const char* bytes = static_cast<const char*>(GlobalLock(block));
  QByteArray saved(bytes, static_cast<qsizetype>(end.QuadPart));
  GlobalUnlock(block);
  return saved;
}

HRESULT ConsoleWindow::open() {
  QFile file(file_);
  if (!file.open(QIODevice::ReadOnly)) return S_FALSE;
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  HRESULT result = S_OK;
  for (const QJsonValue& value : root.value(QStringLiteral("snapins")).toArray()) {
    const QJsonObject entry = value.toObject();
    CLSID clsid{};
    const std::u16string text = entry.value(QStringLiteral("clsid")).toString().toStdU16String();
    if (FAILED(CLSIDFromString(text.c_str(), &clsid))) continue;
    const QByteArray state = QByteArray::fromBase64(entry.value(QStringLiteral("state")).toString().toLatin1());
    HRESULT hr = addSnapin(clsid, state);
    // One snap-in that is no longer registered must not keep the others from opening.
    if (FAILED(hr)) {
      result = hr;
      continue;
    }
    restoreOpened(entry, *snapins_.back());
  }
  QStringList selected;
  for (const QJsonValue& name : root.value(QStringLiteral("selected")).toArray()) selected << name.toString();
  if (QTreeWidgetItem* item = findScopeItem(selected)) scope_->setCurrentItem(item);
  return SUCCEEDED(result) ? S_OK : result;
}

void ConsoleWindow::restoreOpened(const QJsonObject& entry, Snapin& snapin) {
  const QString rootName = nodeOf(snapin.root) ? nodeOf(snapin.root)->item->text(0) : QString();
  for (const QJsonValue& value : entry.value(QStringLiteral("expanded")).toArray()) {
    QStringList path{rootName};
    for (const QJsonValue& name : value.toArray()) path << name.toString();
    if (QTreeWidgetItem* item = findScopeItem(path)) item->setExpanded(true);
  }
}

HRESULT ConsoleWindow::save() {
  QJsonArray snapins;
  for (const auto& snapin : snapins_) {
    QJsonObject entry;
    entry.insert(QStringLiteral("clsid"), QString::fromStdU16String(CvGuidToString(snapin->clsid)));
    const QByteArray state = saveState(snapin->data.Get());
    if (!state.isEmpty()) entry.insert(QStringLiteral("state"), QString::fromLatin1(state.toBase64()));
    // The expanded nodes below the snap-in's root, by their names, parents before children. The root's own name
    // is left out: the snap-in may name it after something it reads at start.
    QJsonArray expanded;
    ScopeNode* root = nodeOf(snapin->root);
    std::vector<QTreeWidgetItem*> pending;
    if (root) pending.push_back(root->item);
    for (size_t i = 0; i < pending.size(); ++i) {
      QTreeWidgetItem* item = pending[i];
      if (!item->isExpanded()) continue;
      QStringList path = scopePath(item);
      path.removeFirst();
      expanded.append(QJsonArray::fromStringList(path));
      for (int c = 0; c < item->childCount(); ++c) pending.push_back(item->child(c));
    }
    entry.insert(QStringLiteral("expanded"), expanded);
    snapins.append(entry);
  }
  QJsonObject root;
  root.insert(QStringLiteral("snapins"), snapins);
  if (QTreeWidgetItem* current = scope_->currentItem())
    root.insert(QStringLiteral("selected"), QJsonArray::fromStringList(scopePath(current)));
  QDir().mkpath(QFileInfo(file_).absolutePath());
  QSaveFile file(file_);
  if (!file.open(QIODevice::WriteOnly)) return E_ACCESSDENIED;
  file.write(QJsonDocument(root).toJson());
  return file.commit() ? S_OK : E_FAIL;
}

void ConsoleWindow::closeSnapins() {
  if (closed_) return;
  save();
  closed_ = true;
  // The sheets go first: their pages belong to the snap-ins destroyed next.
  for (const QPointer<PropertySheetDialog>& sheet : sheets_)
    if (sheet) {
      sheet->close();
      delete sheet.data();
    }
  sheets_.clear();
  clearResultPane();
  for (const auto& snapin : snapins_) {
    if (IExtendControlbar* owner = snapin->site->controlbarOwner()) owner->SetControlbar(nullptr);
    snapin->component->Destroy(0);
    snapin->data->Destroy();
    snapin->site->detach();
  }
  snapins_.clear();
  life_.reset();
  scope_->blockSignals(true);
  scope_->clear();
  nodes_.clear();
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
  closeSnapins();
  event->accept();
}

// ---- scope items ----

ConsoleWindow::ScopeNode* ConsoleWindow::nodeOf(QTreeWidgetItem* item) const {
  return item ? nodeOf(static_cast<HSCOPEITEM>(item->data(0, kIdRole).toLongLong())) : nullptr;
}

ConsoleWindow::ScopeNode* ConsoleWindow::nodeOf(HSCOPEITEM id) const {
  auto found = nodes_.find(id);
  return found == nodes_.end() ? nullptr : found->second.get();
}

ComPtr<IDataObject> ConsoleWindow::dataOf(QTreeWidgetItem* item, bool scope) const {
  ComPtr<IDataObject> data;
  if (scope) {
    ScopeNode* node = nodeOf(item);
    if (node && node->site && node->site->componentData())
      node->site->componentData()->QueryDataObject(node->cookie, CCT_SCOPE, &data);
  } else if (item && shownSite_ && shownSite_->component()) {
    shownSite_->component()->QueryDataObject(item->data(0, kParamRole).toLongLong(), CCT_RESULT, &data);
  }
  return data;
}

void ConsoleWindow::refreshNames(QTreeWidgetItem* item) const {
  ScopeNode* node = nodeOf(item);
  if (!node || !node->callbackName || !node->site || !node->site->componentData()) return;
  SCOPEDATAITEM asked{};
  asked.mask = SDI_STR;
  asked.lParam = node->cookie;
  asked.ID = node->id;
  if (SUCCEEDED(node->site->componentData()->GetDisplayInfo(&asked)) && asked.displayname &&
      asked.displayname != MMC_CALLBACK)
    item->setText(0, Text(asked.displayname));
}

HRESULT ConsoleWindow::insertScopeItem(CConsoleSite* site, SCOPEDATAITEM* data) {
  if (!data) return E_POINTER;
  QTreeWidgetItem* parent = nullptr;
  int position = -1;
  ScopeNode* relative = nodeOf(data->relativeID);
  if (!relative) return E_INVALIDARG;
  if (data->mask & (SDI_PREVIOUS | SDI_NEXT)) {
    parent = relative->item->parent();
    if (!parent) return E_INVALIDARG;
    position = parent->indexOfChild(relative->item) + ((data->mask & SDI_NEXT) ? 0 : 1);
  } else {
    parent = relative->item;
    if (data->mask & SDI_FIRST) position = 0;
  }
  auto node = std::make_unique<ScopeNode>();
  node->id = nextId_++;
  node->site = site;
  node->cookie = (data->mask & SDI_PARAM) ? data->lParam : 0;
  node->item = new QTreeWidgetItem;
  if (position < 0)
    parent->addChild(node->item);
  else
    parent->insertChild(position, node->item);
  node->item->setData(0, kIdRole, static_cast<qlonglong>(node->id));
  if (data->mask & SDI_STR) {
    node->callbackName = data->displayname == MMC_CALLBACK;
    if (!node->callbackName) node->item->setText(0, Text(data->displayname));
  }
  if (data->mask & SDI_IMAGE) node->item->setIcon(0, scopeImages_->icon(data->nImage));
  const bool children = !(data->mask & SDI_CHILDREN) || data->cChildren != 0;
  node->item->setChildIndicatorPolicy(children ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
  data->ID = node->id;
  QTreeWidgetItem* item = node->item;
  const HSCOPEITEM id = node->id;
  nodes_[id] = std::move(node);
  refreshNames(item);
  if (parent == (nodeOf(shown_) ? nodeOf(shown_)->item : nullptr) && !showingMessageView_ && !excludeScopeRows_)
    addScopeRow(id);
  return S_OK;
}

void ConsoleWindow::addScopeRow(HSCOPEITEM scopeId) {
  ScopeNode* child = nodeOf(scopeId);
  if (!child) return;
  // Scope rows stay ahead of the snap-in's own items.
  int position = 0;
  while (position < results_->topLevelItemCount() && results_->topLevelItem(position)->data(0, kScopeRole).toLongLong())
    ++position;
  auto* row = new QTreeWidgetItem;
  results_->insertTopLevelItem(position, row);
  row->setData(0, kIdRole, static_cast<qlonglong>(nextId_));
  row->setData(0, kParamRole, static_cast<qlonglong>(child->cookie));
  row->setData(0, kScopeRole, static_cast<qlonglong>(child->id));
  row->setIcon(0, child->item->icon(0));
  rows_[nextId_++] = row;
  fillResultTexts(row);
}

QTreeWidgetItem* ConsoleWindow::scopeRow(HSCOPEITEM scopeId) const {
  for (const auto& [id, row] : rows_)
    if (row->data(0, kScopeRole).toLongLong() == scopeId) return row;
  return nullptr;
}

HRESULT ConsoleWindow::deleteScopeItem(HSCOPEITEM id, bool deleteThis) {
  ScopeNode* node = nodeOf(id);
  if (!node) return E_INVALIDARG;
  // Move the selection off what goes before it goes, so the views never point at a deleted item.
  QTreeWidgetItem* current = scope_->currentItem();
  for (QTreeWidgetItem* walk = current; walk; walk = walk->parent())
    if (walk == node->item) {
      if (deleteThis)
        scope_->setCurrentItem(node->item->parent());
      else if (current != node->item)
        scope_->setCurrentItem(node->item);
      break;
    }
  std::vector<QTreeWidgetItem*> gone;
  if (deleteThis)
    gone.push_back(node->item);
  else
    for (int c = 0; c < node->item->childCount(); ++c) gone.push_back(node->item->child(c));
  for (size_t i = 0; i < gone.size(); ++i)
    for (int c = 0; c < gone[i]->childCount(); ++c) gone.push_back(gone[i]->child(c));
  std::vector<HSCOPEITEM> ids;
  for (QTreeWidgetItem* item : gone) ids.push_back(static_cast<HSCOPEITEM>(item->data(0, kIdRole).toLongLong()));
  if (deleteThis) {
    delete node->item;
  } else {
    qDeleteAll(node->item->takeChildren());
  }
  for (HSCOPEITEM gid : ids) {
    if (QTreeWidgetItem* row = scopeRow(gid)) {
      rows_.erase(static_cast<HRESULTITEM>(row->data(0, kIdRole).toLongLong()));
      delete row;
    }
    nodes_.erase(gid);
  }
  return S_OK;
}

HRESULT ConsoleWindow::setScopeItem(const SCOPEDATAITEM* data) {
  if (!data) return E_POINTER;
  ScopeNode* node = nodeOf(data->ID);
  if (!node) return E_INVALIDARG;
  if (data->mask & SDI_STR) {
    node->callbackName = data->displayname == MMC_CALLBACK;
    if (node->callbackName)
      refreshNames(node->item);
    else
      node->item->setText(0, Text(data->displayname));
  }
  if (data->mask & SDI_PARAM) node->cookie = data->lParam;
  if (data->mask & SDI_IMAGE) node->item->setIcon(0, scopeImages_->icon(data->nImage));
  if (QTreeWidgetItem* row = scopeRow(node->id)) {
    row->setData(0, kParamRole, static_cast<qlonglong>(node->cookie));
    row->setIcon(0, node->item->icon(0));
    fillResultTexts(row);
  }
  if (data->mask & SDI_CHILDREN)
    node->item->setChildIndicatorPolicy(data->cChildren ? QTreeWidgetItem::ShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicator);
  return S_OK;
}

HRESULT ConsoleWindow::getScopeItem(SCOPEDATAITEM* data) const {
  if (!data) return E_POINTER;
  ScopeNode* node = nodeOf(data->ID);
  if (!node) return E_INVALIDARG;
  if (data->mask & SDI_PARAM) data->lParam = node->cookie;
  if (data->mask & SDI_STATE) data->nState = node->item->isExpanded() ? 0x20 : 0;  // TVIS_EXPANDED
  if (data->mask & SDI_CHILDREN) data->cChildren = node->item->childCount();
  // The name itself is the snap-in's: it gets back MMC_CALLBACK or nothing, never the console's copy.
  if (data->mask & SDI_STR) data->displayname = node->callbackName ? MMC_CALLBACK : nullptr;
  return S_OK;
}

HRESULT ConsoleWindow::relativeScopeItem(HSCOPEITEM id, int which, HSCOPEITEM* out, MMC_COOKIE* cookie) const {
  if (!out || !cookie) return E_POINTER;
  *out = 0;
  *cookie = 0;
  ScopeNode* node = nodeOf(id);
  if (!node) return E_INVALIDARG;
  QTreeWidgetItem* found = nullptr;
  if (which == 0) {
    found = node->item->childCount() ? node->item->child(0) : nullptr;
  } else if (which == 1) {
    QTreeWidgetItem* parent = node->item->parent();
    if (parent) {
      const int next = parent->indexOfChild(node->item) + 1;
      found = next < parent->childCount() ? parent->child(next) : nullptr;
    }
  } else {
    found = node->item->parent();
  }
  if (ScopeNode* other = nodeOf(found)) {
    *out = other->id;
    *cookie = other->cookie;
  }
  return found ? S_OK : S_FALSE;
}

HRESULT ConsoleWindow::expandScopeItem(HSCOPEITEM id, bool expand) {
  ScopeNode* node = nodeOf(id);
  if (!node) return E_INVALIDARG;
  node->item->setExpanded(expand);
  if (expand) onExpanded(node->item);  // a hidden tree may not report it
  return S_OK;
}

HRESULT ConsoleWindow::selectScopeItem(HSCOPEITEM id) {
  ScopeNode* node = nodeOf(id);
  if (!node) return E_INVALIDARG;
  scope_->setCurrentItem(node->item);
  return S_OK;
}

QTreeWidgetItem* ConsoleWindow::findScopeItem(const QStringList& path) const {
  if (path.isEmpty()) return nullptr;
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < scope_->topLevelItemCount() && !found; ++i)
    if (scope_->topLevelItem(i)->text(0) == path[0]) found = scope_->topLevelItem(i);
  for (int level = 1; found && level < path.size(); ++level) {
    QTreeWidgetItem* child = nullptr;
    for (int c = 0; c < found->childCount() && !child; ++c)
      if (found->child(c)->text(0) == path[level]) child = found->child(c);
    found = child;
  }
  return found;
}

QStringList ConsoleWindow::scopePath(QTreeWidgetItem* item) const {
  QStringList path;
  for (; item; item = item->parent()) path.prepend(item->text(0));
  return path;
}

void ConsoleWindow::onExpanded(QTreeWidgetItem* item) {
  ScopeNode* node = nodeOf(item);
  if (!node || node->expandedOnce || !node->site || !node->site->componentData()) return;
  node->expandedOnce = true;
  ComPtr<IComponentData> data(node->site->componentData());
  ComPtr<IDataObject> object = dataOf(item, true);
  const HSCOPEITEM id = node->id;
  data->Notify(object.Get(), MMCN_EXPAND, TRUE, id);
  if (ScopeNode* still = nodeOf(id); still && still->item->childCount() == 0)
    still->item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// ---- the result pane ----

void ConsoleWindow::clearResultPane() {
  if (shown_ && shownSite_ && shownSite_->component()) {
    ComPtr<IComponent> component(shownSite_->component());
    ComPtr<IDataObject> data;
    if (ScopeNode* node = nodeOf(shown_)) data = dataOf(node->item, true);
    if (IExtendControlbar* owner = shownSite_->controlbarOwner())
      owner->ControlbarNotify(MMCN_SELECT, MMC_MAKE_SELECT(TRUE, FALSE), reinterpret_cast<LPARAM>(data.Get()));
    component->Notify(data.Get(), MMCN_SHOW, FALSE, shown_);
  }
  shown_ = 0;
  shownSite_ = nullptr;
  results_->blockSignals(true);
  results_->clear();
  results_->setColumnCount(1);
  results_->setHeaderLabels({QString()});
  results_->blockSignals(false);
  columnsSet_ = false;
  excludeScopeRows_ = false;
  rows_.clear();
  resultImages_->clear();
  verbs_->reset();
  showingMessageView_ = false;
  pane_->setCurrentWidget(results_);
  // What the status bar said belonged to the node shown; the next one says its own, or nothing.
  setStatusText(QString());
}

void ConsoleWindow::onScopeSelected(QTreeWidgetItem* current, QTreeWidgetItem*) {
  if (closed_) return;
  clearResultPane();
  ScopeNode* node = nodeOf(current);
  if (!node || !node->site || !node->site->component()) return;
  ComPtr<IComponent> component(node->site->component());
  // The list shows the node's children, so they are asked for now, as when the node is expanded.
  onExpanded(current);
  node = nodeOf(current);
  if (!node) return;
  shown_ = node->id;
  shownSite_ = node->site;
  LPOLESTR viewType = nullptr;
  LONG options = 0;
  const bool listed = SUCCEEDED(component->GetResultViewType(node->cookie, &viewType, &options));
  excludeScopeRows_ = listed && (options & MMC_VIEW_OPTIONS_EXCLUDE_SCOPE_ITEMS_FROM_LIST);
  if (listed && viewType) {
    showingMessageView_ =
        Text(viewType).compare(QString::fromStdU16String(CvGuidToString(CLSID_MessageView)), Qt::CaseInsensitive) == 0;
    CoTaskMemFree(viewType);
  }
  if (showingMessageView_) {
    messageViewObject_->Clear();
    pane_->setCurrentWidget(messagePane_);
  } else if (!excludeScopeRows_) {
    // The node's child scope items come first in its list, as the console shows them.
    for (int c = 0; c < current->childCount(); ++c)
      if (ScopeNode* child = nodeOf(current->child(c))) addScopeRow(child->id);
  }
  ComPtr<IDataObject> data = dataOf(current, true);
  const HSCOPEITEM id = node->id;
  component->Notify(data.Get(), MMCN_ADD_IMAGES,
                    reinterpret_cast<LPARAM>(static_cast<IImageList*>(resultImages_.Get())), id);
  component->Notify(data.Get(), MMCN_SHOW, TRUE, id);
  for (int i = 0; i < results_->topLevelItemCount(); ++i)
    if (results_->topLevelItem(i)->data(0, kScopeRole).toLongLong()) fillResultTexts(results_->topLevelItem(i));
  sendSelect(true, true, data.Get(), shownSite_);
}

void ConsoleWindow::sendSelect(bool scope, bool select, IDataObject* data, CConsoleSite* site) {
  if (!site || !site->component()) return;
  verbs_->reset();
  ComPtr<IComponent> component(site->component());
  component->Notify(data, MMCN_SELECT, MMC_MAKE_SELECT(scope, select), 0);
  if (IExtendControlbar* owner = site->controlbarOwner())
    owner->ControlbarNotify(MMCN_SELECT, MMC_MAKE_SELECT(scope, select), reinterpret_cast<LPARAM>(data));
}

void ConsoleWindow::onResultSelected() {
  if (closed_ || !shownSite_) return;
  const QList<QTreeWidgetItem*> selected = results_->selectedItems();
  if (selected.isEmpty()) {
    ComPtr<IDataObject> data;
    if (ScopeNode* node = nodeOf(shown_)) data = dataOf(node->item, true);
    sendSelect(true, true, data.Get(), shownSite_);
    return;
  }
  QTreeWidgetItem* row = selected.front();
  const bool scopeRow = row->data(0, kScopeRole).toLongLong() != 0;
  ComPtr<IDataObject> data =
      scopeRow ? dataOf(nodeOf(static_cast<HSCOPEITEM>(row->data(0, kScopeRole).toLongLong()))->item, true)
               : dataOf(row, false);
  sendSelect(scopeRow, true, data.Get(), shownSite_);
}

void ConsoleWindow::onResultActivated(QTreeWidgetItem* row) {
  if (!row || !shownSite_) return;
  if (const HSCOPEITEM scopeId = static_cast<HSCOPEITEM>(row->data(0, kScopeRole).toLongLong())) {
    selectScopeItem(scopeId);
    return;
  }
  ComPtr<IComponent> component(shownSite_->component());
  ComPtr<IDataObject> data = dataOf(row, false);
  // S_FALSE: the snap-in leaves the double click to the default verb.
  if (component->Notify(data.Get(), MMCN_DBLCLICK, 0, 0) == S_FALSE) {
    MMC_CONSOLE_VERB verb = MMC_VERB_NONE;
    verbs_->GetDefaultVerb(&verb);
    if (verb == MMC_VERB_PROPERTIES) openProperties(row, false);
  }
}

QTreeWidgetItem* ConsoleWindow::resultRow(HRESULTITEM id) const {
  auto found = rows_.find(id);
  return found == rows_.end() ? nullptr : found->second;
}

void ConsoleWindow::fillResultTexts(QTreeWidgetItem* row) const {
  // Cells take their column's alignment (a size column reads right-aligned under its right-aligned title).
  for (int column = 0; column < results_->columnCount(); ++column)
    row->setTextAlignment(column, Qt::Alignment(results_->headerItem()->textAlignment(column)));
  if (!shownSite_ || !shownSite_->component()) return;
  const HSCOPEITEM scopeId = static_cast<HSCOPEITEM>(row->data(0, kScopeRole).toLongLong());
  if (!scopeId && !row->data(0, kCallbackRole).toBool()) return;
  ScopeNode* node = scopeId ? nodeOf(scopeId) : nullptr;
  if (node) row->setText(0, node->item->text(0));
  for (int column = node ? 1 : 0; column < results_->columnCount(); ++column) {
    RESULTDATAITEM asked{};
    asked.mask = RDI_STR | (column == 0 ? RDI_IMAGE : 0);
    asked.bScopeItem = node ? TRUE : FALSE;
    asked.lParam = row->data(0, kParamRole).toLongLong();
    asked.nCol = column;
    asked.nImage = -1;
    if (FAILED(shownSite_->component()->GetDisplayInfo(&asked))) continue;
    if (asked.str && asked.str != MMC_CALLBACK) row->setText(column, Text(asked.str));
    if (column == 0 && asked.nImage >= 0) row->setIcon(0, resultImages_->icon(asked.nImage));
  }
}

HRESULT ConsoleWindow::insertResultItem(RESULTDATAITEM* item) {
  if (!item) return E_POINTER;
  if (item->bScopeItem) return E_INVALIDARG;  // scope items appear in the list by themselves
  if (!shownSite_ || showingMessageView_) return E_UNEXPECTED;
  auto* row = new QTreeWidgetItem;
  if ((item->mask & RDI_INDEX) && item->nIndex >= 0 && item->nIndex < results_->topLevelItemCount())
    results_->insertTopLevelItem(item->nIndex, row);
  else
    results_->addTopLevelItem(row);
  const HRESULTITEM id = nextId_++;
  row->setData(0, kIdRole, static_cast<qlonglong>(id));
  row->setData(0, kParamRole, static_cast<qlonglong>((item->mask & RDI_PARAM) ? item->lParam : 0));
  if (item->mask & RDI_STR) {
    row->setData(0, kCallbackRole, item->str == MMC_CALLBACK);
    if (item->str != MMC_CALLBACK) row->setText(0, Text(item->str));
  }
  if (item->mask & RDI_IMAGE) row->setIcon(0, resultImages_->icon(item->nImage));
  rows_[id] = row;
  fillResultTexts(row);
  item->itemID = id;
  return S_OK;
}

HRESULT ConsoleWindow::deleteResultItem(HRESULTITEM id) {
  QTreeWidgetItem* row = resultRow(id);
  if (!row) return E_INVALIDARG;
  rows_.erase(id);
  delete row;
  return S_OK;
}

HRESULT ConsoleWindow::findResultItem(LPARAM cookie, HRESULTITEM* id) const {
  if (!id) return E_POINTER;
  *id = 0;
  for (const auto& [rowId, row] : rows_)
    if (!row->data(0, kScopeRole).toLongLong() && row->data(0, kParamRole).toLongLong() == cookie) {
      *id = rowId;
      return S_OK;
    }
  return E_FAIL;
}

HRESULT ConsoleWindow::deleteAllResultItems() {
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (it->second->data(0, kScopeRole).toLongLong()) {
      ++it;
      continue;
    }
    delete it->second;
    it = rows_.erase(it);
  }
  return S_OK;
}

HRESULT ConsoleWindow::setResultItem(const RESULTDATAITEM* item) {
  if (!item) return E_POINTER;
  QTreeWidgetItem* row = item->itemID ? resultRow(item->itemID) : results_->topLevelItem(item->nIndex);
  if (!row) return E_INVALIDARG;
  if (item->mask & RDI_STR) {
    row->setData(0, kCallbackRole, item->str == MMC_CALLBACK);
    if (item->str == MMC_CALLBACK)
      fillResultTexts(row);
    else if (item->nCol >= 0 && item->nCol < results_->columnCount())
      row->setText(item->nCol, Text(item->str));
  }
  if (item->mask & RDI_PARAM) row->setData(0, kParamRole, static_cast<qlonglong>(item->lParam));
  if (item->mask & RDI_IMAGE) row->setIcon(0, resultImages_->icon(item->nImage));
  if (item->mask & RDI_STATE) row->setSelected(item->nState & LVIS_SELECTED);
  return S_OK;
}

HRESULT ConsoleWindow::getResultItem(RESULTDATAITEM* item) const {
  if (!item) return E_POINTER;
  QTreeWidgetItem* row = item->itemID ? resultRow(item->itemID) : results_->topLevelItem(item->nIndex);
  if (!row) return E_INVALIDARG;
  item->itemID = row->data(0, kIdRole).toLongLong();
  item->nIndex = results_->indexOfTopLevelItem(row);
  item->bScopeItem = row->data(0, kScopeRole).toLongLong() ? TRUE : FALSE;
  if (item->mask & RDI_PARAM) item->lParam = row->data(0, kParamRole).toLongLong();
  if (item->mask & RDI_STATE) item->nState = row->isSelected() ? LVIS_SELECTED : 0;
  return S_OK;
}

HRESULT ConsoleWindow::nextResultItem(RESULTDATAITEM* item) const {
  if (!item) return E_POINTER;
  const UINT wanted = (item->mask & RDI_STATE) ? item->nState : 0;
  for (int i = item->nIndex + 1; i < results_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = results_->topLevelItem(i);
    const UINT state = row->isSelected() ? LVIS_SELECTED : 0;
    if ((state & wanted) != wanted) continue;
    item->nIndex = i;
    item->itemID = row->data(0, kIdRole).toLongLong();
    item->lParam = row->data(0, kParamRole).toLongLong();
    item->bScopeItem = row->data(0, kScopeRole).toLongLong() ? TRUE : FALSE;
    item->nState = state;
    return S_OK;
  }
  item->nIndex = -1;
  return S_FALSE;
}

HRESULT ConsoleWindow::modifyResultItemState(int index, HRESULTITEM id, UINT add, UINT remove) {
  QTreeWidgetItem* row = id ? resultRow(id) : results_->topLevelItem(index);
  if (!row) return E_INVALIDARG;
  if (add & LVIS_SELECTED) row->setSelected(true);
  if (remove & LVIS_SELECTED) row->setSelected(false);
  if (add & LVIS_FOCUSED) results_->setCurrentItem(row);
  return S_OK;
}

HRESULT ConsoleWindow::updateResultItem(HRESULTITEM id) {
  QTreeWidgetItem* row = resultRow(id);
  if (!row) return E_INVALIDARG;
  fillResultTexts(row);
  return S_OK;
}

HRESULT ConsoleWindow::sortResults(int column, DWORD options) {
  if (column < 0 || column >= results_->columnCount()) return E_INVALIDARG;
  results_->sortItems(column, (options & kSortDescending) ? Qt::DescendingOrder : Qt::AscendingOrder);
  return S_OK;
}

void ConsoleWindow::setDescriptionText(const QString& text) { results_->setToolTip(text); }

void ConsoleWindow::setStatusText(const QString& text) {
  const QStringList parts = text.split(u'|');
  for (int pane = 0; pane < kStatusPanes; ++pane) {
    const bool last = pane == kStatusPanes - 1;
    statusPanes_[pane]->setText(last ? parts.mid(pane).join(u'|') : parts.value(pane));
  }
}

QString ConsoleWindow::statusPaneText(int pane) const {
  return pane >= 0 && pane < kStatusPanes ? statusPanes_[pane]->text() : QString();
}

QString ConsoleWindow::statusText() const {
  QStringList shown;
  for (const QLabel* pane : statusPanes_)
    if (!pane->text().isEmpty()) shown << pane->text();
  return shown.join(u' ');
}

QWidget* ConsoleWindow::messageView() const { return showingMessageView_ ? messagePane_ : nullptr; }

bool ConsoleWindow::exportList(const QString& file) const {
  QStringList lines;
  if (QWidget* view = messageView()) {
    for (const QLabel* label : view->findChildren<QLabel*>())
      if (!label->text().isEmpty()) lines << label->text();
  } else {
    QStringList titles;
    for (int c = 0; c < results_->columnCount(); ++c) titles << results_->headerItem()->text(c);
    lines << titles.join(u'\t');
    for (int i = 0; i < results_->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = results_->topLevelItem(i);
      QStringList columns;
      for (int c = 0; c < results_->columnCount(); ++c) columns << row->text(c);
      lines << columns.join(u'\t');
    }
  }
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write((lines.join(u'\n') + u'\n').toUtf8());
  return out.commit();
}

IUnknown* ConsoleWindow::resultView() const {
  return showingMessageView_ ? static_cast<IMessageView*>(messageViewObject_.Get()) : nullptr;
}

// ---- columns ----

HRESULT ConsoleWindow::insertColumn(int column, const QString& title, int format, int width) {
  QStringList labels;
  // Until the snap-in names its first column, the list has one untitled column of its own.
  if (columnsSet_)
    for (int c = 0; c < results_->columnCount(); ++c) labels << results_->headerItem()->text(c);
  if (column < 0 || column > labels.size()) return E_INVALIDARG;
  labels.insert(column, title);
  columnsSet_ = true;
  results_->setColumnCount(static_cast<int>(labels.size()));
  results_->setHeaderLabels(labels);
  const Qt::Alignment align = format == LVCFMT_RIGHT    ? Qt::AlignRight
                              : format == LVCFMT_CENTER ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
  results_->headerItem()->setTextAlignment(column, align | Qt::AlignVCenter);
  if (width == kAutoWidth || width <= 0)
    results_->resizeColumnToContents(column);
  else
    results_->setColumnWidth(column, width);
  return S_OK;
}

HRESULT ConsoleWindow::deleteColumn(int column) {
  if (column < 0 || column >= results_->columnCount()) return E_INVALIDARG;
  QStringList labels;
  for (int c = 0; c < results_->columnCount(); ++c)
    if (c != column) labels << results_->headerItem()->text(c);
  if (labels.isEmpty()) labels << QString();
  results_->setColumnCount(static_cast<int>(labels.size()));
  results_->setHeaderLabels(labels);
  return S_OK;
}

HRESULT ConsoleWindow::setColumnText(int column, const QString& title) {
  if (column < 0 || column >= results_->columnCount()) return E_INVALIDARG;
  results_->headerItem()->setText(column, title);
  return S_OK;
}

HRESULT ConsoleWindow::columnText(int column, QString* title) const {
  if (column < 0 || column >= results_->columnCount()) return E_INVALIDARG;
  *title = results_->headerItem()->text(column);
  return S_OK;
}

HRESULT ConsoleWindow::setColumnWidth(int column, int width) {
  if (column < 0 || column >= results_->columnCount()) return E_INVALIDARG;
  if (width == kAutoWidth)
    results_->resizeColumnToContents(column);
  else
    results_->setColumnWidth(column, width);
  return S_OK;
}

HRESULT ConsoleWindow::columnWidth(int column, int* width) const {
  if (column < 0 || column >= results_->columnCount()) return E_INVALIDARG;
  *width = results_->columnWidth(column);
  return S_OK;
}

// ---- menus, verbs, sheets, help ----

ComPtr<IDataObject> ConsoleWindow::selectionData() const {
  const QList<QTreeWidgetItem*> selected = results_->selectedItems();
  if (!selected.isEmpty()) {
    const HSCOPEITEM scopeId = static_cast<HSCOPEITEM>(selected.front()->data(0, kScopeRole).toLongLong());
    if (ScopeNode* node = scopeId ? nodeOf(scopeId) : nullptr) return dataOf(node->item, true);
    return dataOf(selected.front(), false);
  }
  return dataOf(scope_->currentItem(), true);
}

CConsoleSite* ConsoleWindow::siteFor(QTreeWidgetItem** item, bool* scope) const {
  if (!*scope)
    if (ScopeNode* node = nodeOf(static_cast<HSCOPEITEM>((*item)->data(0, kScopeRole).toLongLong()))) {
      *item = node->item;
      *scope = true;
    }
  ScopeNode* node = *scope ? nodeOf(*item) : nullptr;
  CConsoleSite* site = *scope ? (node ? node->site : nullptr) : shownSite_;
  return site && site->component() ? site : nullptr;
}

QMenu* ConsoleWindow::contextMenuFor(QTreeWidgetItem* item, bool scope) {
  if (!item) return nullptr;
  // A result row that shows a scope item has that scope item's menu.
  CConsoleSite* site = siteFor(&item, &scope);
  if (!site) return nullptr;
  ComPtr<IDataObject> data = dataOf(item, scope);
  // The verbs are the snap-in's answer to the item's selection.
  sendSelect(scope, true, data.Get(), site);
  auto* menu = new QMenu(this);
  IUnknown* snapin = scope ? static_cast<IUnknown*>(site->componentData()) : site->component();
  ComPtr<IExtendContextMenu> extension;
  if (SUCCEEDED(snapin->QueryInterface(IID_IExtendContextMenu, reinterpret_cast<void**>(&extension)))) {
    LONG allowed = CCM_INSERTIONALLOWED_TOP | CCM_INSERTIONALLOWED_NEW | CCM_INSERTIONALLOWED_TASK |
                   (scope ? CCM_INSERTIONALLOWED_VIEW : 0);
    ComPtr<CContextMenuCallback> callback(new CContextMenuCallback(allowed));
    extension->AddMenuItems(data.Get(), callback.Get(), &allowed);
    QMenu* newMenu = nullptr;
    QMenu* taskMenu = nullptr;
    QMenu* viewMenu = nullptr;
    for (const CContextMenuCallback::Item& entry : callback->items()) {
      QMenu* into = menu;
      if (entry.insertionPoint == CCM_INSERTIONPOINTID_PRIMARY_NEW)
        into = newMenu ? newMenu : (newMenu = menu->addMenu(tr("&New")));
      else if (entry.insertionPoint == CCM_INSERTIONPOINTID_PRIMARY_TASK)
        into = taskMenu ? taskMenu : (taskMenu = menu->addMenu(tr("All Tas&ks")));
      else if (entry.insertionPoint == CCM_INSERTIONPOINTID_PRIMARY_VIEW)
        into = viewMenu ? viewMenu : (viewMenu = menu->addMenu(tr("&View")));
      if (entry.flags & MF_SEPARATOR) {
        into->addSeparator();
        continue;
      }
      QAction* action = into->addAction(entry.name);
      action->setStatusTip(entry.status);
      action->setEnabled(!(entry.flags & (MF_GRAYED | MF_DISABLED)));
      if (entry.flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
      }
      const LONG command = entry.command;
      connect(action, &QAction::triggered, this,
              [extension, data, command] { extension->Command(command, data.Get()); });
    }
  }
  if (!menu->isEmpty()) menu->addSeparator();
  if (verbs_->enabled(MMC_VERB_REFRESH))
    menu->addAction(tr("&Refresh"), this, [this, item, scope] { runVerbCommand(MMC_VERB_REFRESH, item, scope); });
  if (verbs_->enabled(MMC_VERB_DELETE))
    menu->addAction(tr("&Delete"), this, [this, item, scope] { runVerbCommand(MMC_VERB_DELETE, item, scope); });
  if (verbs_->enabled(MMC_VERB_PROPERTIES)) {
    QAction* properties =
        menu->addAction(tr("P&roperties"), this, [this, item, scope] { openProperties(item, scope); });
    QFont bold = properties->font();
    bold.setBold(true);
    properties->setFont(bold);
  }
  menu->addSeparator();
  menu->addAction(tr("&Help"), this, &ConsoleWindow::onContextHelp);
  return menu;
}

void ConsoleWindow::runVerbCommand(MMC_CONSOLE_VERB verb, QTreeWidgetItem* item, bool scope) {
  CConsoleSite* site = scope ? (nodeOf(item) ? nodeOf(item)->site : nullptr) : shownSite_;
  if (!site || !site->component()) return;
  ComPtr<IComponent> component(site->component());
  ComPtr<IDataObject> data = dataOf(item, scope);
  const HSCOPEITEM id = scope && nodeOf(item) ? nodeOf(item)->id : 0;
  component->Notify(data.Get(), verb == MMC_VERB_REFRESH ? MMCN_REFRESH : MMCN_DELETE, 0, id);
}

void ConsoleWindow::showScopeContextMenu(const QPoint& at) {
  QTreeWidgetItem* item = scope_->itemAt(at);
  if (!item) return;
  QMenu* menu = contextMenuFor(item, true);
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(scope_->viewport()->mapToGlobal(at));
}

void ConsoleWindow::showResultContextMenu(const QPoint& at) {
  QTreeWidgetItem* item = results_->itemAt(at);
  if (!item) return;
  QMenu* menu = contextMenuFor(item, false);
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(results_->viewport()->mapToGlobal(at));
}

PropertySheetDialog* ConsoleWindow::openProperties(QTreeWidgetItem* item, bool scope) {
  if (!item) return nullptr;
  CConsoleSite* site = siteFor(&item, &scope);
  if (!site) return nullptr;
  const MMC_COOKIE cookie = scope ? nodeOf(item)->cookie : item->data(0, kParamRole).toLongLong();
  if (PropertySheetDialog* open = findSheet(site, cookie, scope)) {
    open->raise();
    open->activateWindow();
    return open;
  }
  IUnknown* snapin = scope ? static_cast<IUnknown*>(site->componentData()) : site->component();
  ComPtr<IExtendPropertySheet> extension;
  if (FAILED(snapin->QueryInterface(IID_IExtendPropertySheet, reinterpret_cast<void**>(&extension)))) return nullptr;
  ComPtr<IDataObject> data = dataOf(item, scope);
  if (extension->QueryPagesFor(data.Get()) != S_OK) return nullptr;
  const std::u16string title = item->text(0).toStdU16String();
  if (FAILED(site->CreatePropertySheet(title.c_str(), TRUE, cookie, data.Get(), 0))) return nullptr;
  if (FAILED(site->AddPrimaryPages(snapin, TRUE, nullptr, scope))) {
    site->Show(0, 0);  // drops what was prepared
    return nullptr;
  }
  return site->Show(0, 0) == S_OK ? findSheet(site, cookie, scope) : nullptr;
}

PropertySheetDialog* ConsoleWindow::showSheet(CConsoleSite* site, const QString& title, MMC_COOKIE cookie, bool scope,
                                              std::vector<ComPtr<IConsolePropertyPage>> pages, bool wizard) {
  // A wizard's title is the snap-in's own; a property sheet's names what it shows the properties of.
  auto* sheet = new PropertySheetDialog(wizard ? title : tr("%1 Properties").arg(title), std::move(pages), this, wizard);
  sheet->setKey(site, cookie, scope);
  sheets_.emplace_back(sheet);
  sheet->show();
  return sheet;
}

PropertySheetDialog* ConsoleWindow::findSheet(CConsoleSite* site, MMC_COOKIE cookie, bool scope) const {
  for (const QPointer<PropertySheetDialog>& sheet : sheets_)
    if (sheet && sheet->hasKey(site, cookie, scope)) return sheet;
  return nullptr;
}

void ConsoleWindow::showHelp(const QString& topic) {
  if (help_) help_(topic);
}

void ConsoleWindow::onContextHelp() {
  ScopeNode* node = nodeOf(scope_->currentItem());
  if (!node || !node->site || !node->site->component()) return;
  ComPtr<IComponent> component(node->site->component());
  ComPtr<IDataObject> data = selectionData();
  // The snap-in shows its own topic through IDisplayHelp; one that leaves it falls back to its help file.
  if (component->Notify(data.Get(), MMCN_CONTEXTHELP, 0, 0) == S_OK) return;
  ComPtr<ISnapinHelp> help;
  if (FAILED(node->site->componentData()->QueryInterface(IID_ISnapinHelp, reinterpret_cast<void**>(&help)))) return;
  LPOLESTR topic = nullptr;
  if (SUCCEEDED(help->GetHelpTopic(&topic)) && topic) showHelp(Text(topic));
  CoTaskMemFree(topic);
}

void ConsoleWindow::updateAllViews(IDataObject* data, LPARAM arg, LONG_PTR hint) {
  for (const auto& snapin : snapins_)
    if (snapin->component) snapin->component->Notify(data, MMCN_VIEW_CHANGE, arg, hint);
}
