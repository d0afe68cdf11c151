// KSL::CKSItem: one entry of a list that a window shows and edits (a user, a group, a vault, a setting). The
// record carries more fields than any one caller uses; each caller gives the fields its own meaning. The item
// owns its BSTRs, strings, VARIANT and text list. It belongs to the thread that uses it.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>

#include <vector>

CV_BEGIN_EXPORTS

namespace KSL {

// Compare flags: which field, and how.
constexpr DWORD KS_ITEM_NAME = 0x1;
constexpr DWORD KS_ITEM_SECOND_NAME = 0x2;
constexpr DWORD KS_ITEM_TEXT = 0x4;
constexpr DWORD KS_ITEM_IGNORE_CASE = 0x100;
constexpr DWORD KS_ITEM_LOGICAL = 0x800;  // the text field with numbers inside compared by value
constexpr int KS_ITEM_NO_FIELD = 0xF000;  // Compare's result when the flags select no field

class CKSItem {
 public:
  // Throws _com_error E_OUTOFMEMORY when the text cannot be copied.
  explicit CKSItem(const OLECHAR* text = nullptr, LONG value = 0);
  // Throws as Assign does.
  CKSItem(const CKSItem& other);
  CKSItem& operator=(const CKSItem& other);
  virtual ~CKSItem();

  // Copies every field of other (BSTRs and strings anew, the VARIANT with VariantCopy, the text list entry by
  // entry). Throws _com_error E_OUTOFMEMORY, or VariantCopy's failure with the data left VT_ERROR; the fields
  // copied before stay. Assigning an item to itself does nothing.
  void Assign(const CKSItem& other);
  // Compares the field the flags select (name, else second name, else text) with text: negative when the
  // item's field sorts first, 0 when equal; KS_ITEM_NO_FIELD when the flags select none.
  int Compare(const OLECHAR* text, DWORD flags) const;

  BSTR m_name = nullptr;
  BSTR m_secondName = nullptr;
  LONG m_value = 0;
  LONG m_state = 0;
  LONG m_firstIndex = -1;
  LONG m_secondIndex = -1;
  LONG m_flags = 0;
  LONGLONG m_listPosition = -1;  // the item's position in its list control
  CString m_text;
  CString m_secondText;
  VARIANT m_data;
  BSTR m_thirdName = nullptr;
  BSTR m_fourthName = nullptr;
  std::vector<CString> m_textList;
  LONG m_number = 0;
  LONGLONG m_wideNumber = 0;
  LONG m_thirdIndex = -1;
  CString m_thirdText;
  ULONGLONG m_firstWord = 0;
  ULONGLONG m_secondWord = 0;
};

}  // namespace KSL

CV_END_EXPORTS
