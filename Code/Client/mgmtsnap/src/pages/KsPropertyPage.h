// What every property page of the snap-in's nodes has in common: its own copy of the node's computer, a counted
// reference on the node's data object, the console's notify handle (freed once, by the one page of a sheet that
// owns it), the changed mark, the apply answer (a page that fails to apply keeps the sheet open on itself), the
// notification that tells the node about a change, and the error box of a failed server write.
//
// A page is a COM object of the console's sheet: the sheet's last reference releases it, also when its tab was
// never selected, and the release gives up everything the page holds. Pages work only on their own members and the
// interfaces they open themselves; the node is reached only through the property-change notification.
#pragma once

#include <Ccl/CcPropertyPage.h>

#include <Base/Types.h>
#include <Com/ComPtr.h>

#include <optional>
#include <string>

struct IDataObject;
struct IErrorInfo;
class QWidget;

class KsPropertyPage : public CcPropertyPage {
 public:
  // What frees a notify handle; the console's MMCFreeNotifyHandle unless a test put another in its place.
  using HandleRelease = HRESULT (*)(LONG_PTR handle);
  static void SetHandleRelease(HandleRelease release);
  // The page dialog of that id from the snap-in's resources; nothing when the module lacks it.
  static std::optional<DialogTemplate> LoadTemplate(WORD id);
  // Frees a notify handle that a page owning it could not be made for.
  static void ReleaseUnusedHandle(LONG_PTR handle, bool ownsHandle);

  // computer: null or empty for this computer (copied). data: the node's data object (a reference is taken; may be
  // null). handle: the console's notify handle, freed at release when ownsHandle.
  KsPropertyPage(DialogTemplate dialogTemplate, WORD id, const char16_t* computer, IDataObject* data,
                 LONG_PTR handle, bool ownsHandle);
  ~KsPropertyPage() override;

  int SaveChanges(bool save) override;

 protected:
  // Writes what the page changed; false when that failed (the page has told the user), which keeps the sheet
  // open on this page. Called on the sheet's apply for a page whose dialog exists.
  virtual bool ApplyChanges() = 0;

  // Null for this computer: what the tools library takes.
  const char16_t* computer() const { return computer_.empty() ? nullptr : computer_.c_str(); }
  const std::u16string& computerText() const { return computer_; }
  IDataObject* dataObject() const { return data_.Get(); }
  LONG_PTR notifyHandle() const { return handle_; }
  QWidget* parentWidget() const;
  // Marks the page changed (the sheet's Apply), unless the page is filling its controls.
  void MarkChanged();
  // While a page fills its controls their notifications do not mark it changed.
  class Filling {
   public:
    explicit Filling(KsPropertyPage* page) : page_(page), was_(page->filling_) { page_->filling_ = true; }
    ~Filling() { page_->filling_ = was_; }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

   private:
    KsPropertyPage* page_;
    bool was_;
  };
  bool isFilling() const { return filling_; }
  // The page's controls by id.
  std::u16string ItemText(int id) const;
  void SetItemText(int id, const std::u16string& text);
  void LimitText(int id, int chars);
  void SetReadOnly(int id, bool readOnly);
  void ShowItem(int id, bool show);
  void EnableItem(int id, bool enable);
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
  // Tells the node (through the console, on its main thread) that the page changed something.
  void PostPropertyChange();
  // The error box of a failed change: string stringId formatted with %1 the error text of result and error,
  // %2 the computer's display name and %3 extra.
  void ShowPageError(UINT stringId, HRESULT result, IErrorInfo* error, const char16_t* extra);

 private:
  std::u16string computer_;
  ComPtr<IDataObject> data_;
  LONG_PTR handle_ = 0;
  bool ownsHandle_ = false;
  bool filling_ = false;
};
