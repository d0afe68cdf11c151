// The library's open and save dialog: Qt's own file dialog (never the desktop's, so that it can be adjusted)
// that collects the selected files into a list, sets up its folder list (view mode, full-row selection, grid
// lines, single-click activation, bold header, no renaming or dropping), removes its toolbar or its new-folder
// button, relabels its controls by the platform's control ids, and opens next to an anchor rectangle while
// staying on its screen.
#pragma once

#include <Ccl/CcMultiString.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QFileDialog>
#include <QPointer>

#include <map>

class QAbstractItemView;
class QListView;
class QTreeView;

class CV_EXPORT CcFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  // Options.
  static constexpr DWORD kNoRename = 0x10;
  static constexpr DWORD kFullRowSelect = 0x20;
  static constexpr DWORD kGridLines = 0x40;
  static constexpr DWORD kFirstInDetails = 0x80;
  static constexpr DWORD kBoldHeader = 0x100;
  static constexpr DWORD kSingleClick = 0x200;
  static constexpr DWORD kNoActivation = 0x400;
  static constexpr DWORD kNoToolbar = 0x1000;
  static constexpr DWORD kNoNewFolder = 0x2000;
  // The toolbar's commands and the dialog's control ids.
  static constexpr UINT kUpFolderCommand = 0xA001;
  static constexpr UINT kNewFolderCommand = 0xA002;
  static constexpr int kFileTypeLabel = 0x441;
  static constexpr int kFileNameLabel = 0x442;
  static constexpr int kLookInLabel = 0x443;
  // The list's extended styles.
  static constexpr DWORD LVS_EX_GRIDLINES = 0x1;
  static constexpr DWORD LVS_EX_TRACKSELECT = 0x8;
  static constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;
  static constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x40;
  static constexpr DWORD LVS_EX_TWOCLICKACTIVATE = 0x80;
  static constexpr DWORD LVS_EX_DOUBLEBUFFER = 0x10000;
  // View modes of the folder list: 4 is details, the others show the list.
  static constexpr int kDetails = 4;
  static constexpr int kList = 3;

  // open: an open dialog (else save); multiple: several files may be chosen.
  CcFileDialog(bool open, bool multiple, QWidget* parent = nullptr);
  ~CcFileDialog() override;

  void SetOptions(DWORD options) { options_ = options; }
  DWORD Options() const { return options_; }
  void SetControlText(int id, const QString& text);
  void SetAnchor(const QRect& anchor) { anchor_ = anchor; }
  void SetTitle(const QString& title);

  const CcMultiString& SelectedFiles() const { return selected_; }
  int GetViewMode();
  int SetViewMode(int mode);
  // Sets the folder list up after the options; true when anything was changed (always with kNoRename).
  bool ApplyListOptions();
  QTreeView* DetailsView() const { return details_; }
  QListView* ListView() const { return list_; }
  DWORD ListExtendedStyle() const { return exStyle_; }
  QString CurrentFolder() const { return folder_; }

  // The names of a spec ("a.txt" or "\"a.txt\" \"b.txt\"") as paths below folder; the number of names.
  static int CollectSpec(const QString& spec, const QString& folder, CcMultiString* files);
  // Where a dialog of that size opens next to anchor inside the work area.
  static QPoint PlaceNextToAnchor(QSize dialog, const QRect& anchor, const QRect& workArea);
  // The first dialog of the process takes the first view mode; tests start again from here.
  static void ResetFirstDialog();
  // The file name is confirmed: the chosen files are collected, then the dialog ends as Qt's does.
  void accept() override;

 protected:
  virtual void OnFolderChanged() {}
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void initialize();
  void folderChanged(const QString& folder);
  void findViews();
  void setExtendedStyle(DWORD style);

  CcMultiString selected_;
  DWORD options_ = 0;
  int viewMode_ = 0;
  QString title_;
  QRect anchor_;
  std::map<int, QString> controlTexts_;
  QString folder_;
  QPointer<QTreeView> details_;
  QPointer<QListView> list_;
  DWORD exStyle_ = LVS_EX_TWOCLICKACTIVATE;
  bool initialized_ = false;
};
