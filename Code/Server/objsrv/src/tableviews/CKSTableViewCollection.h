// CKSTableViewCollection: a set of objects shown as a table (rows are objects, columns property values) that is
// at the same time a keyed, ordered collection of its rows. This is the in-memory view: rows come from Add
// (holding the item that was added, with an optional key) or from the row-writing protocol (IKSTableViewWrite:
// batches of rows with IDs and values). Views filled from queries, engine row sources, combined views and live
// rows belong to later parts of the library and are refused where their operations have a slot
// (AttachRowSource, Move: E_NOTIMPL).
//
// Interfaces: IKSTableView2 (and IKSTableView), IKSTableViewWrite, IKSTableViewROCollection (also the view's
// IUnknown), IKSTableViewCollection (only when not read-only), IConnectionPointContainer with one point for
// IKSTableViewCollectionEvents, IKSThis. The view's IDispatch is the read-write collection, or the read-only one
// for a read-only view.
//
// Events: before an Add or a Remove every connected sink is asked in cookie order (allowed starts as
// VARIANT_TRUE); a sink that answers VARIANT_FALSE or fails ends the asking and the change does not happen
// (KSOM_E_ADDINGNOTALLOWED / KSOM_E_REMOVINGNOTALLOWED, with the sink's description appended). A sink without
// the event (DISP_E_MEMBERNOTFOUND) agrees. After the change every sink is told; a failure there undoes the
// change.
//
// Errors are raised on the view's error object (IKSTableViewCollection's IID). Apartment-bound, no locks: the
// view lives in its creator's apartment.
#pragma once

#include "CKSEDMBase.h"
#include "KsDualForward.h"

#include <Com/ConnectionPoints.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomTableView.h>

#include <memory>
#include <vector>

class CKSTableViewCollection final : public CKSEDMBase,
                                     public IKSTableView2,
                                     public IKSTableViewWrite,
                                     public IKSTableViewROCollection,
                                     public IKSTableViewCollection,
                                     public CvConnectionPointContainer,
                                     public IKSThis {
 public:
  // A view with neither section nor source, writable, not embedded; *out holds the creation reference.
  // E_INVALIDARG for a null out pointer, E_OUTOFMEMORY.
  static HRESULT CreateInstance(CLibrary* library, IKSTableView** out);
  // The object itself with the creation reference; E_INVALIDARG for a null out pointer, E_OUTOFMEMORY.
  static HRESULT CreateInstanceWith(CLibrary* library, IUnknown* section, IUnknown* sourceObject, LONG readOnly,
                                    LONG embedded, CKSTableViewCollection** out);

  // library may be null (tests). section (may be null): kept as the view's section, its object counter
  // becomes the parent counter. sourceObject (may be null): the owner's persistent object, asked for its
  // internal interface (a failure is recorded and leaves the view without a source); held with a reference
  // unless embedded, where the owner holds the view and the view only points to it. readOnly (the callers'
  // "ordered" form) hides IKSTableViewCollection.
  CKSTableViewCollection(CLibrary* library, IUnknown* section, IUnknown* sourceObject, LONG readOnly,
                         LONG embedded);

  KS_FORWARD_TO_CKSBASE

  // IKSTableView / IKSTableView2. E_INVALIDARG for null out pointers and rows or columns out of range;
  // E_UNEXPECTED when the view has no rows at all.
  HRESULT get_RowCount(LONG* count) override;
  HRESULT get_ColumnCount(LONG* count) override;
  HRESULT GetValue(LONG row, LONG column, VARIANT* value) override;
  HRESULT GetRowIdText(LONG row, BSTR* text) override;
  HRESULT GetRowSecondIdText(LONG row, BSTR* text) override;
  // count -1: to the end; 0: VT_EMPTY. A row without values (added by Add) gives E_NOTIMPL.
  HRESULT GetRows(LONG first, LONG count, VARIANT* rows) override;
  HRESULT get_CacheRows(VARIANT_BOOL* cache) override;
  HRESULT put_CacheRows(VARIANT_BOOL cache) override;
  HRESULT GetRowId(LONG row, GUID* id) override;
  HRESULT GetRowSecondId(LONG row, GUID* id) override;

  // IKSTableViewWrite. AttachRowSource: E_NOTIMPL (engine row sources are not supported yet).
  HRESULT AppendRows(LONG count, LONG idsPerRow, LONG columns) override;
  HRESULT SetRows(LONG first, LONG count, LONG idCount, const GUID* ids, LONG valueCount,
                  const VARIANT* values) override;
  HRESULT AttachRowSource(IUnknown* source) override;

  // Collection faces. Item, GetItemData and IndexOf of a position outside the rows (also on a view without
  // rows): E_INVALIDARG; of a key no row has: KSOM_E_KEYNOTFOUND. Item of a row known only by its IDs (written
  // rows): E_UNEXPECTED without a section, E_NOTIMPL with one (opening row objects comes later); such rows
  // cannot be removed yet for the same reason. Move: E_NOTIMPL.
  HRESULT get_Count(LONG* count) override;
  HRESULT Item(VARIANT index, VARIANT* item) override;
  HRESULT IndexOf(VARIANT index, LONG* position) override;
  HRESULT get__NewEnum(IUnknown** enumerator) override;
  HRESULT GetItemData(VARIANT index, VARIANT* data) override;
  HRESULT Add(VARIANT item, VARIANT key, VARIANT before, VARIANT after) override;
  HRESULT Remove(VARIANT index) override;
  HRESULT SetItemData(VARIANT index, VARIANT data) override;
  HRESULT Move(VARIANT index, LONG offset) override;

  // IConnectionPointContainer: only IKSTableViewCollectionEvents (CONNECT_E_NOCONNECTION otherwise);
  // E_INVALIDARG for a null out pointer.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  // IKSThis: this object's address, without a reference. E_INVALIDARG for a null out pointer.
  HRESULT GetThis(void** self) override;

  LONG ReadOnly() const { return readOnly_; }
  LONG Embedded() const { return embedded_; }

 protected:
  ~CKSTableViewCollection() override;
  void* GetInterface(REFIID iid) override;
  void OnAddRef(LONG count) override;
  void OnRelease(LONG count) override;

 private:
  struct Row;
  enum class Ask { Add, Remove };

  HRESULT CheckRow(LONG row);
  HRESULT LookupRow(const VARIANT* index, LONG* row);
  HRESULT FindKey(const OLECHAR* key, LONG* row);
  HRESULT RowId(LONG row, LONG which, GUID* id);
  HRESULT RowIdText(LONG row, LONG which, BSTR* text);
  HRESULT MakeRowArray(const Row& row, VARIANT* out);
  HRESULT InsertPosition(const VARIANT* before, const VARIANT* after, LONG* position);
  HRESULT AskSinks(Ask ask, VARIANT* item);
  HRESULT TellSinks(Ask ask, VARIANT* item, LONG position);
  HRESULT FireEach(DISPID dispId, const BYTE* types, VARIANT* item, VARIANT_BOOL* allowed, LONG position);

  std::vector<std::unique_ptr<Row>> rows_;
  LONG columnCount_ = 0;
  LONG idsPerRow_ = 0;
  LONG hiddenColumns_ = 0;
  LONG lastAppendFirst_ = 0;
  LONG cacheRows_ = 0;
  LONG readOnly_;
  LONG embedded_;
  CvConnectionPoint events_{IID_IKSTableViewCollectionEvents, this};
};

// A new enumerator (IEnumVARIANT, owned by the caller) over view's items starting at position; it holds a
// reference on the view. E_OUTOFMEMORY.
HRESULT KsNewTableViewEnumerator(CKSTableViewCollection* view, LONG position, IEnumVARIANT** out);
