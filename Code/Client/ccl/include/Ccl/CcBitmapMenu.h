// The library's owner-drawn menu: loads a menu resource into menus of its own, keeps one record per item and
// draws every popup item itself, with an image column on the left (the item's image, a check mark, a radio
// bullet or a check image), the text and the accelerator right-aligned, in the classic or the Office look.
// Before a popup opens it reads its items again, so that items added or changed by code get their records; a
// typed character chooses the item whose mnemonic it is. The menu object is its own menu handle.
#pragma once

#include <Ccl/CcBitmapMenuData.h>
#include <Ccl/CcImageList.h>
#include <Ccl/CcMenu.h>
#include <Ccl/OwnerDraw.h>

#include <Base/Export.h>
#include <Base/Types.h>

#include <QFont>
#include <QPointer>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// Menu flags.
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_END = 0x80;
constexpr UINT MF_OWNERDRAW = 0x100;
constexpr UINT MFT_RADIOCHECK = 0x200;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT MF_SEPARATOR = 0x800;

class CV_EXPORT CcBitmapMenu : public CcMenu {
  Q_OBJECT

 public:
  explicit CcBitmapMenu(QWidget* parent = nullptr);
  ~CcBitmapMenu() override;

  // From menu resource id of module (null: the program); 1 on success, 0 when it is missing or malformed.
  virtual int LoadMenu(HMODULE module, UINT id);
  // From the bytes of a menu resource.
  int LoadMenuIndirect(const void* bytes, size_t size);
  virtual bool DestroyMenu();
  virtual QSize MeasureItem(const CcBitmapMenuData& item);
  virtual void DrawItem(QPainter& painter, const QRect& rect, UINT itemState, const CcBitmapMenuData& item);

  // Appends an owner-drawn item: a command (id), a separator (id 0) or a popup (submenu).
  void AppendItem(const QString& text, UINT flags, UINT_PTR id);
  void AppendItem(const QString& text, UINT flags, QMenu* popup);
  void SyncWithMenu();
  void AlignAccelerators();
  // The record's text at that position; false beyond the records.
  bool GetItemText(int position, QString* text) const;
  const std::vector<std::unique_ptr<CcBitmapMenuData>>& Items() const { return items_; }
  CcBitmapMenuData* ItemAt(int position) const;
  // Gives the item at position an image list of its own and the image to show.
  void SetItemImage(int position, const CcImageList& images, int index);
  // Whether the item at position is drawn by the menu (the menu bar's own items are not).
  bool IsOwnerDrawn(int position) const;

  void SetImageSize(QSize size) { imageWidth_ = size.width(), imageHeight_ = size.height(); }
  int ImageWidth() const { return imageWidth_; }
  int ImageHeight() const { return imageHeight_; }
  // The check images (0 unselected, 1 selected) for checked items without an image; the menu owns them unless
  // it shares its parent's.
  void SetCheckImages(CcImageList* images, int selectedCount, int normalCount);
  CcImageList* CheckImages() const { return checkImages_; }
  bool SharesCheckImages() const { return shared_; }
  // Appends the check image strip (bitmap 65535) to images: 1 on success, 0 when the bitmap is missing; with
  // the icon flag nothing is loaded and the result is 1.
  int AddCheckImages(CcImageList& images) const;
  void SetIconFlag(bool on) { iconFlag_ = on; }
  void SetOwnerWindow(QWidget* owner) { owner_ = owner; }
  QFont MenuFont();
  // The platform's menu line height.
  int MenuLineHeight();

  // The action the style is measuring or drawing right now.
  const QAction* CurrentAction() const { return current_; }

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QAction* appendAction(CcBitmapMenuData* record, QMenu* popup);
  void bind(QAction* action, CcBitmapMenuData* record) const;
  UINT stateOf(const QAction* action) const;
  int measureText(const QString& text);

  int imageWidth_ = 16;
  int imageHeight_ = 16;
  CcImageList* checkImages_ = nullptr;
  bool shared_ = false;
  int selectedChecks_ = -1;
  int normalChecks_ = -1;
  bool iconFlag_ = false;
  QPointer<QWidget> owner_;
  std::optional<QFont> font_;
  std::vector<std::unique_ptr<CcBitmapMenuData>> items_;
  std::vector<QPointer<QMenu>> popups_;
  mutable const QAction* current_ = nullptr;
  QStyle* style_ = nullptr;
};
