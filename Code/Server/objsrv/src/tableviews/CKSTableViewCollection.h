// CKSTableViewCollection: a set of objects shown as a table (rows are objects, columns property values) that is
// at the same time a keyed, ordered collection of its rows. Rows come from one of three sources:
//   - an engine row source attached by a query (AttachRowSource): rows are read lazily, in ranges, and kept
//     only while the cache switch is on (engine-backed view);
//   - rows written in (IKSTableViewWrite batches), added as items (Add) or by ID (AddEntry) (in-memory view);
//   - the rows of several other views one after another (combined view, Combine / CreateCombined); its parts'
//     collection events are re-fired as its own with positions made global.
//
// Interfaces: IKSTableView2 (and IKSTableView), IKSTableViewWrite, IKSTableViewROCollection (also the view's
// IUnknown), IKSTableViewCollection (only when not read-only), IKSTableViewCollectionWrite(2, 3) and
// IKSTableViewCollectionReOrder (only with a section), IConnectionPointContainer with one point for
// IKSTableViewCollectionEvents, IKSContextTableViewCollection, IKSThis, IKSRBSFilter. The view's IDispatch is
// the read-write collection, or the read-only one for a read-only view. The receiver of a part's events
// (IKSEventSinkHost) is a part of its own, reached only by the view's CKSCombinedCollectionEventSinks; the
// receiver of live objects' property changes (IKSPropertyEvents) only through the view's property sink.
//
// Events: before an Add or a Remove every connected sink is asked in cookie order (allowed starts as
// VARIANT_TRUE); a sink that answers VARIANT_FALSE or fails ends the asking and the change does not happen
// (KSOM_E_ADDINGNOTALLOWED / KSOM_E_REMOVINGNOTALLOWED, with the sink's description appended). A sink without
// the event (DISP_E_MEMBERNOTFOUND) agrees. After the change every sink is told; a failure there undoes it.
//
// Live rows: a cached row whose object is live in the view's section follows that object's property changes and
// what other sections of the same data store commit (KsCommitBroadcast): after such a commit the row reads its
// columns again in the view's section and takes each changed value as a property change gives it (the value,
// then, in the first column, the key), on the view's apartment; a failure leaves the row as it was. A filled
// view of a section shows the vault's common properties (internal and display name) first, then the columns
// the filler gave; a view without section shows only the given columns.
//
// Errors are raised on the view's error object (IKSTableViewCollection's IID). Apartment-bound, no locks.
#pragma once

#include "CKSEDMBase.h"
#include "CKSTableViewCollectionEvents.h"
#include "KsCommitBroadcast.h"
#include "KsDualForward.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>
#include <objsrv/KsomTableViewEntries.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct IKSObject;

class CKSTableViewCollection final : public CKSEDMBase,
                                     public IKSTableView2,
                                     public IKSTableViewWrite,
                                     public IKSTableViewROCollection,
                                     public IKSTableViewCollection,
                                     public IKSTableViewCollectionWrite3,
                                     public IKSTableViewCollectionReOrder,
                                     public IKSContextTableViewCollection,
                                     public IKSRBSFilter,
                                     public IConnectionPointContainer,
                                     public IKSThis,
                                     private KsCommitBroadcast::Listener {
 public:
  // A view with neither section nor source, writable, not embedded; *out holds the creation reference.
  // E_INVALIDARG for a null out pointer, E_OUTOFMEMORY.
  static HRESULT CreateInstance(CLibrary* library, IKSTableView** out);
  // The object itself with the creation reference; E_INVALIDARG for a null out pointer, E_OUTOFMEMORY.
  static HRESULT CreateInstanceWith(CLibrary* library, IUnknown* section, IUnknown* sourceObject, LONG readOnly,
                                    LONG embedded, CKSTableViewCollection** out);
  // A view without section or source showing the count parts one after another (Combine). On failure *out is
  // null, the combination's error information is copied into error (may be null) and its HRESULT returned.
  static HRESULT CreateCombined(CLibrary* library, LONG count, IUnknown* const* parts, LONG readOnly,
                                CKSTableViewCollection** out, CKSError* error = nullptr);

  // library may be null (tests). section (may be null): kept as the view's section, its object counter
  // becomes the parent counter. sourceObject (may be null): the owner's persistent object, asked for its
  // internal interface (a failure is recorded and leaves the view without a source); held with a reference
  // unless embedded, where the owner holds the view and the view only points to it. readOnly (the callers'
  // "ordered" form) hides IKSTableViewCollection.
  CKSTableViewCollection(CLibrary* library, IUnknown* section, IUnknown* sourceObject, LONG readOnly,
                         LONG embedded);

  KS_FORWARD_TO_CKSBASE

  // IKSTableView / IKSTableView2. E_INVALIDARG for null out pointers and rows or columns out of range;
  // E_UNEXPECTED when the view has no rows at all or a row cannot be fetched.
  HRESULT get_RowCount(LONG* count) override;
  HRESULT get_ColumnCount(LONG* count) override;
  HRESULT GetValue(LONG row, LONG column, VARIANT* value) override;
  HRESULT GetRowIdText(LONG row, BSTR* text) override;
  HRESULT GetRowSecondIdText(LONG row, BSTR* text) override;
  // count -1: to the end; 0: VT_EMPTY. Engine-backed rows are read in one call per run of uncached rows. An
  // in-memory row without values (added by Add) gives E_NOTIMPL.
  HRESULT GetRows(LONG first, LONG count, VARIANT* rows) override;
  HRESULT get_CacheRows(VARIANT_BOOL* cache) override;
  HRESULT put_CacheRows(VARIANT_BOOL cache) override;
  HRESULT GetRowId(LONG row, GUID* id) override;
  HRESULT GetRowSecondId(LONG row, GUID* id) override;

  // IKSTableViewWrite (E_UNEXPECTED on a combined view).
  HRESULT AppendRows(LONG count, LONG idsPerRow, LONG columns) override;
  HRESULT SetRows(LONG first, LONG count, LONG idCount, const GUID* ids, LONG valueCount,
                  const VARIANT* values) override;
  HRESULT AttachRowSource(IUnknown* source) override;

  // Collection faces. A position lookup on a view that never had rows (or lost its last) gives S_OK and
  // nothing; a position outside the rows: E_INVALIDARG; a key no row has: KSOM_E_KEYNOTFOUND.
  HRESULT get_Count(LONG* count) override;
  HRESULT Item(VARIANT index, VARIANT* item) override;
  HRESULT IndexOf(VARIANT index, LONG* position) override;
  HRESULT get__NewEnum(IUnknown** enumerator) override;
  HRESULT GetItemData(VARIANT index, VARIANT* data) override;
  HRESULT Add(VARIANT item, VARIANT key, VARIANT before, VARIANT after) override;
  HRESULT Remove(VARIANT index) override;
  // The caller's data of a row: of a persistent owner's list only with the edit right on the owner, and only
  // where every sink that checks item data (IKSCollectionItemDataCheck) allows it (E_ACCESSDENIED).
  HRESULT SetItemData(VARIANT index, VARIANT data) override;
  // Moves the row by offset places (not 0; the target must be a row); E_NOTIMPL on a combined view.
  HRESULT Move(VARIANT index, LONG offset) override;

  // IKSTableViewCollectionWrite(2, 3)
  HRESULT FillByNavigate1(REFGUID linkClass, REFGUID orderLink, LONG allContexts, IUnknown* columns,
                          LONG sort) override;
  HRESULT FillByNavigate2(REFGUID linkClass, REFGUID orderLink, LONG allContexts, IUnknown* columns,
                          LONG sort) override;
  HRESULT AddEntry(LONG inContext, GUID contextId, DATE moment, GUID objectId, VARIANT key,
                   VARIANT data) override;
  HRESULT Fill(IUnknown* query, IUnknown* columns, LONG sort) override;
  HRESULT Sort(IUnknown* startObject, REFGUID link) override;
  HRESULT FillInSection(IUnknown* query, IUnknown* section, IUnknown* columns) override;
  HRESULT SetEntryColumns(IUnknown* columns) override;

  // IKSTableViewCollectionReOrder
  HRESULT ReOrder(LONG count, const GUID* ids) override;

  // IKSContextTableViewCollection
  HRESULT get_ContextMode(LONG* mode) override;
  HRESULT put_ContextMode(LONG mode) override;

  // IKSRBSFilter: the first switches the visibility filter on for the next Fill when the vault uses it.
  HRESULT SetFilterActive() override;
  HRESULT FilterNewObject(IKSInternalSection* section, IKSItem* item, REFGUID levelId) override;

  // IConnectionPointContainer: only IKSTableViewCollectionEvents (CONNECT_E_NOCONNECTION otherwise);
  // E_INVALIDARG for a null out pointer. EnumConnectionPoints: E_NOTIMPL.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  // IKSThis: this object's address, without a reference. E_INVALIDARG for a null out pointer.
  HRESULT GetThis(void** self) override;

  // Makes this (empty) view the combination of count parts (each a view of this module answering
  // IKSTableView, all with the same column count). E_INVALIDARG for fewer than two parts or a null one.
  HRESULT Combine(LONG count, IUnknown* const* parts);

  // A property of a live row object changed: the row showing that object takes the new value (column 0 also
  // renames the row's key). A property that is no column: S_OK, nothing changes.
  HRESULT OnPropertyChanged(BSTR objectId, IDispatch* property);

  LONG ReadOnly() const { return readOnly_; }
  LONG Embedded() const { return embedded_; }

 protected:
  ~CKSTableViewCollection() override;
  void* GetInterface(REFIID iid) override;
  void OnAddRef(LONG count) override;
  void OnRelease(LONG count) override;

 private:
  struct Row;
  struct Part;
  class PartEvents;
  class PropertyEvents;
  enum class Ask { Add, Remove };
  enum class Subscribe { Allowed, Off };

  bool Combined() const { return !parts_.empty(); }
  LONG RowCount() const { return static_cast<LONG>(rows_.size()); }

  // Reading
  HRESULT CheckRow(LONG row);
  HRESULT FindPart(LONG* row, size_t* part);
  HRESULT RowId(LONG row, LONG which, GUID* id);
  HRESULT RowIdText(LONG row, LONG which, BSTR* text);
  HRESULT FetchRow(LONG row, Subscribe subscribe = Subscribe::Off);
  void DropValuesUnlessCaching(LONG row);
  HRESULT Fetch(LONG first, LONG count, VARIANT* out, Subscribe subscribe);
  HRESULT FetchFromSource(LONG first, LONG count, VARIANT* elements, Subscribe subscribe);
  HRESULT TakeSourceRow(LONG row, VARIANT& delivered, VARIANT* element, Subscribe subscribe);
  HRESULT MakeRowArray(LONG row, VARIANT* out);
  HRESULT DropRowSource();

  // Rows and lookups
  HRESULT LookupRow(const VARIANT* index, LONG* row, bool positionOnly = false);
  HRESULT FindKey(const OLECHAR* key, bool positionOnly, LONG* row);
  HRESULT RowMatchesKey(LONG row, const OLECHAR* key, bool* match);
  HRESULT RowItem(LONG row, VARIANT* item);
  HRESULT OpenRowObject(LONG row, ComPtr<IKSObject>& object, IDispatch** wrapper);
  // The row's object where the row names it: in the view's section, or in the row's context at its moment.
  HRESULT OpenRowObjectInPlace(LONG row, ComPtr<IKSObject>& object);
  static bool IsHybridDocument(IKSObject* object);
  HRESULT InsertPosition(const VARIANT* before, const VARIANT* after, LONG* position);
  HRESULT KeyOfItem(const VARIANT& item, BStr& key);
  HRESULT IdTextOfItem(const VARIANT& item, BStr& text);
  void RememberItemId(Row& row);
  HRESULT SwapRowWithId(LONG position, const GUID& id);

  // Combined forms
  HRESULT PartOf(size_t part, REFIID iid, void** out);
  HRESULT CombinedByIndex(const VARIANT& index, const std::function<HRESULT(IKSTableViewCollectionBase*,
                                                                              VARIANT)>& call);
  HRESULT CombinedIndexOf(const VARIANT& index, LONG* position);
  HRESULT CombinedAdd(VARIANT item, VARIANT key, VARIANT before, VARIANT after);
  void UnadvisePart(size_t part);
  HRESULT PartBeforeChange(LONG tag, DISPID event, VARIANT* item, VARIANT_BOOL* allowed);
  HRESULT PartAfterAdd(LONG tag, VARIANT* item, LONG position);
  HRESULT PartAfterRemove(LONG tag, VARIANT* item);
  HRESULT PartMoved(LONG tag, VARIANT* item, LONG from, VARIANT* to);

  // Filling
  HRESULT TakeColumnDefinitions(IUnknown* columns);
  HRESULT SortByIdColumn(LONG idIndex, bool ascending);
  HRESULT UseColumnDefinitions(IUnknown* definitions);
  HRESULT CallerDefinitionsView(IUnknown* columns, IUnknown** out);
  HRESULT BuiltInDefinitionsView(IUnknown** out);
  HRESULT DefinitionsViewOf(IUnknown* container, IUnknown** out);
  HRESULT AppendDefinitionCells(const GUID& id, const BStr& setName, std::vector<VariantValue>& cells);

  // Live rows
  HRESULT LoadRowValues(LONG row);
  HRESULT SubscribeRow(LONG row, IUnknown* object);
  HRESULT FollowOtherSections();
  void OtherSectionCommitted() override;
  HRESULT LiveColumnPaths(std::vector<BStr>& paths);
  HRESULT RefreshLiveRow(LONG row, const std::vector<BStr>& paths);
  HRESULT TakeChangedValue(LONG row, LONG column, VariantValue value);

  // Events
  HRESULT AskSinks(Ask ask, VARIANT* item);
  HRESULT TellSinks(Ask ask, VARIANT* item, LONG position);
  template <class Check, class Call>
  HRESULT AskChecks(REFIID iid, Call call);
  HRESULT AskMoveChecks(VARIANT* item);
  HRESULT AskItemDataChecks(VARIANT* item);
  HRESULT TellMoved(VARIANT* item, LONG from, LONG to);
  // The row at from goes to to; those between close up.
  void MoveRow(LONG from, LONG to);
  HRESULT FireEach(DISPID dispId, const BYTE* types, VARIANT* item, VARIANT_BOOL* allowed, LONG position,
                   VARIANT* argument = nullptr, size_t* told = nullptr, size_t limit = SIZE_MAX);

  std::vector<std::unique_ptr<Row>> rows_;
  ComPtr<IKSRowSource> rowSource_;
  LONG columnCount_ = 0;
  LONG idsPerRow_ = 0;
  LONG hiddenColumns_ = 0;
  LONG lastAppendFirst_ = 0;
  LONG cacheRows_ = 0;
  LONG readOnly_;
  LONG embedded_;
  LONG contextMode_ = 0;
  LONG visibilityFilterPending_ = 0;
  std::vector<Part> parts_;
  std::unique_ptr<PartEvents> partEvents_;
  std::unique_ptr<PropertyEvents> propertyEvents_;
  ComPtr<IKSPropertyEvents> propertySink_;
  ComPtr<IKSTableViewCollection> columnDefinitions_;
  ComPtr<IKSTableView> columnDefinitionView_;
  // Set once a row follows a live object: what other sections of the data store commit reaches the live rows.
  std::unique_ptr<KsCommitBroadcast::Subscription> otherSections_;
  CKSTableViewCollectionEvents events_{this, Error()};
};

// A new enumerator (IEnumVARIANT, owned by the caller) over view's items starting at position; it holds a
// reference on the view. E_OUTOFMEMORY.
HRESULT KsNewTableViewEnumerator(CKSTableViewCollection* view, LONG position, IEnumVARIANT** out);
