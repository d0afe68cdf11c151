// A small vault for path and query tests, built through the storage API: folders, documents with hybrid
// parts, versions and references, a schema corner (classes, document and folder types, property sets and
// definitions), contexts, an enclosure with a role assignment, a marked selection and a project definition.
// Items are named; Name() maps IDs (and braced ID texts) back to those names so that expectations read plainly.
#pragma once

#include "PathEvaluator.h"
#include "PathParser.h"
#include "Store.h"
#include "StoreBackends.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/AutomationTypes.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

class QueryFixture : public ::testing::Test {
 protected:
  static GUID Role(const char16_t* idText) {
    GUID id{};
    EXPECT_TRUE(PathParser::ParseIdText(idText, &id));
    return id;
  }

  // The back end the vault is built on (a parameterised test answers its parameter).
  virtual StoreBackend Backend() const { return StoreBackend::Sqlite; }

  void SetUp() override {
    ASSERT_EQ(OpenTestStore(Backend(), root_.path() + "/vault.db", &store_), S_OK);
    std::unique_ptr<StoreTransaction> build;
    ASSERT_EQ(store_->Begin(nullptr, {}, &build), S_OK);
    txn_ = build.get();
    Build();
    ASSERT_EQ(build->Commit(), S_OK);
    ASSERT_EQ(store_->Begin(nullptr, {Id("RootContext")}, &read_), S_OK);
    txn_ = read_.get();
  }

  GUID Id(const std::string& name) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    GUID id{};
    id.Data1 = static_cast<DWORD>(ids_.size() + 1);
    id.Data2 = 0xF1;
    ids_[name] = id;
    names_[id] = name;
    return id;
  }
  std::string Name(const GUID& id) const {
    auto it = names_.find(id);
    return it == names_.end() ? WideToUtf8(PathEvaluator::BracedIdText(id)) : it->second;
  }
  // "null", "id:<name>" for a braced ID text, "bool:<0|1>", "i:<n>" or the text itself.
  std::string Render(const StoreValue& value) const {
    if (value.IsNone()) return "null";
    if (value.vt == VT_BOOL) return value.i ? "bool:1" : "bool:0";
    if (value.vt != VT_BSTR) return "i:" + std::to_string(value.i);
    if (value.s.size() == 38 && value.s[0] == u'{') {
      for (const auto& [name, known] : ids_) {
        if (PathEvaluator::BracedIdText(known) == value.s) return "id:" + name;
      }
    }
    return WideToUtf8(value.s);
  }

  void Item(const std::string& name, const std::string& className) {
    ASSERT_EQ(txn_->CreateItem(Id(name), Id(className)), S_OK) << name;
  }
  void Item(const std::string& name, const GUID& classId) {
    ASSERT_EQ(txn_->CreateItem(Id(name), classId), S_OK) << name;
  }
  void Text(const std::string& item, const char16_t* property, const char16_t* text) {
    StoreValue value;
    value.vt = VT_BSTR;
    value.s = text;
    ASSERT_EQ(txn_->WriteAttribute(Id(item), property, 0, {}, value), S_OK) << item;
  }
  void Flag(const std::string& item, const char16_t* property, bool flag) {
    StoreValue value;
    value.vt = VT_BOOL;
    value.i = flag ? -1 : 0;
    ASSERT_EQ(txn_->WriteAttribute(Id(item), property, 0, {}, value), S_OK) << item;
  }
  void Link(const std::string& parent, const std::string& child, const GUID& role, const std::string& linkObject = "",
            const StorePath& path = {}) {
    StoreLinkKey key{Id(parent), Id(child), linkObject.empty() ? GUID_NULL : Id(linkObject), role};
    ASSERT_EQ(txn_->AddLink(key, 0xFFFF, 7, path), S_OK) << parent << " -> " << child;
  }

  void Build() {
    const GUID folder = Role(u"XC4800880716F11D1B47B000000000000");
    const GUID document = Role(u"XC4800881716F11D1B47B000000000000");
    // Schema corner.
    for (const char* name : {"ClassDocument", "ClassFolder", "ClassReference", "ClassSchema"}) Item(name, "ClassSchema");
    Text("ClassDocument", u"CommonPropertySet._INTERNALNAME", u"KSDocument");
    Text("ClassFolder", u"CommonPropertySet._INTERNALNAME", u"KSFolder");
    Flag("ClassFolder", u"_ISENCLOSURE", true);
    Item("DocType", "ClassSchema");
    Text("DocType", u"CommonPropertySet._INTERNALNAME", u"Drawing");
    Link("DocType", "ClassDocument", Role(u"XC4800981716F11D1B47B000000000000"));
    Item("FolderType", "ClassSchema");
    Flag("FolderType", u"KSFolderTypePropertySet._ALLOWSFS", true);
    Link("FolderType", "ClassFolder", Role(u"X20562E0CDAB9492981078D9437C3B617"));
    Item("RefType", "ClassSchema");
    Text("RefType", u"KSDocRefTypePropertySet._TYPEOFDOCREFTYPE", u"Xref");
    Flag("RefType", u"KSDOCREFTYPEPROPERTYSET._ISPART", true);
    Link("RefType", "ClassReference", Role(u"XC4900002716F11D1B47B000000000000"));
    Item("RefTypeRoot", "ClassSchema");
    Link("RefTypeRoot", "RefType", Role(u"XC4900000716F11D1B47B000000000000"));
    Item("PropSet", "ClassSchema");
    Text("PropSet", u"CommonPropertySet._INTERNALNAME", u"KSFSObjectPropertySet");
    Item("PropDef", "ClassSchema");
    Text("PropDef", u"CommonPropertySet._DISPLAYNAME", u"Title");
    Link("PropSet", "PropDef", Role(u"X04950700ED4F11D0B37E000000000000"));
    Item("Level", "ClassSchema");
    Link("Level", "PropDef", Role(u"X04750740ED4F11D0B37E000000000000"));
    Link("Level", "PropDef", Role(u"X53FCE713CB8D4B4982BB1D467FEB6951"));
    Item("ValueItem", "ClassSchema");
    Link("PropDef", "ValueItem", Role(u"X04750741ED4F11D0B37E000000000000"));
    // Folders and documents.
    Item("Root", "ClassFolder");
    Text("Root", u"CommonPropertySet._DISPLAYNAME", u"Root folder");
    Item("Sub", "ClassFolder");
    Text("Sub", u"__COMPLEXLOOKUPVALUELINKROLE", u"lookup");
    Text("Sub", u"KSFSObjectPropertySet._NAME", u"Sub folder");
    Item("Leaf", "ClassFolder");
    Link("Root", "Sub", folder);
    Link("Sub", "Leaf", folder);
    Item("Doc", "ClassDocument");
    Text("Doc", u"P", u"main P");
    Text("Doc", u"__WORKFLOW_STATE", u"Released");
    Link("Sub", "Doc", document);
    Item("Part", "ClassDocument");
    Link("Doc", "Part", Role(u"X14DD99E3520311D10000000000000000"));
    Item("Part2", "ClassDocument");
    Text("Part2", u"P", u"own P");
    Link("Doc", "Part2", Role(u"X14DD99E3520311D10000000000000000"));
    Item("Version", "ClassSchema");
    Link("Doc", "Version", Role(u"X14DD99E1520311D10000000000000000"), "", {Id("RootContext")});
    Item("OtherVersion", "ClassSchema");
    Link("Doc", "OtherVersion", Role(u"X14DD99E1520311D10000000000000000"), "", {Id("OtherContext")});
    Item("Doc2", "ClassDocument");
    Text("Doc2", u"CommonPropertySet._DISPLAYNAME", u"Target");
    Item("RefObj", "ClassReference");
    Link("Doc", "Doc2", Role(u"XC4900001716F11D1B47B000000000000"), "RefObj");
    Item("Assoc", "ClassSchema");
    Text("Assoc", u"CommonPropertySet._DISPLAYNAME", u"Associated");
    Link("Doc", "Assoc", Role(u"X04750751ED4F11D0B37E000000000000"));
    // Contexts.
    Item("Ctx1", "ClassSchema");
    Item("Ctx2", "ClassSchema");
    Item("OldCtx", "ClassSchema");
    Link("Ctx1", "Ctx2", Role(u"X04750722ED4F11D0B37E000000000000"));
    Link("Ctx1", "OldCtx", Role(u"X04750721ED4F11D0B37E000000000000"));
    // Enclosure with a role assignment and its privileges.
    Item("Enclosure", "ClassFolder");
    Item("RoleA", "ClassSchema");
    Item("RoleB", "ClassSchema");
    Item("Assign", "ClassSchema");
    Text("Assign", u"CommonPropertySet._DISPLAYNAME", u"Alice");
    Item("AssignB", "ClassSchema");
    Text("AssignB", u"CommonPropertySet._DISPLAYNAME", u"Bob");
    Link("Enclosure", "RoleA", Role(u"X04750734ED4F21D0B37E000000000000"), "Assign");
    Link("Enclosure", "RoleB", Role(u"X04750734ED4F21D0B37E000000000000"), "AssignB");
    Item("PrivRead", "ClassSchema");
    Text("PrivRead", u"CommonPropertySet._INTERNALNAME", u"Read");
    Item("PrivWrite", "ClassSchema");
    Text("PrivWrite", u"CommonPropertySet._INTERNALNAME", u"Write");
    Link("Assign", "PrivRead", Role(u"X04750732ED4F11D0B37E000000000000"));
    Link("Assign", "PrivWrite", Role(u"X04750732ED4F11D0B37E000000000000"));
    // A marked selection, a project definition, a work area.
    Item("Marker", "ClassSchema");
    Item("Selection", "ClassSchema");
    Link("Marker", "Selection", Role(u"X69B378A392E44DC7AC7575D7062E309C"));
    Link("Selection", "Doc", Role(u"XC480099F716F11D1B47B000000000000"));
    Item("ProjectRoot", "ClassSchema");
    Item("Project", "ClassSchema");
    Link("ProjectRoot", "Project", Role(u"X751C71C1DC7A4954950DBB6BC5D4C00C"));
    Item("WorkArea", "ClassSchema");
    Item("WorkState", "ClassSchema");
    Text("WorkState", u"KSWorkPackageStatePropertySet._WPSTATE", u"Open");
    Link("WorkArea", "WorkState", Role(u"XC4800A08716F11D1B47B000000000000"));
  }

  CvTempStateRoot root_;
  std::shared_ptr<Store> store_;
  std::unique_ptr<StoreTransaction> read_;
  StoreTransaction* txn_ = nullptr;  // the one being built, then read_
  std::map<std::string, GUID> ids_;
  std::map<GUID, std::string> names_;
};
