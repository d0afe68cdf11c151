// Role-based security as schema objects over a small in-memory vault: the definition creates privileges and user
// roles with unique names (and nothing on a refusal or a failed lookup), finds them, lists the privileges that
// apply to the document-type security setting, guards removals from its views, and keeps the privilege that
// guards security changes; privileges keep their properties and associated object; roles grant privileges only
// to a configuration manager and list and remove their assignments to users and groups.
#include "KsModelIds.h"
#include "fakes/RoleSecurityFakes.h"

#include <objsrv/KsomTableView.h>

#include <gtest/gtest.h>

namespace {

using namespace rbsfake;

const GUID kAssociationLink = kKsPrivilegeAssociationLink;

std::u16string Text(BSTR text) { return text ? std::u16string(text) : std::u16string(); }

VariantValue ObjectItem(IUnknown* object) {
  VariantValue item;
  item.Ptr()->vt = VT_UNKNOWN;
  item.Ptr()->punkVal = object;
  object->AddRef();
  return item;
}

class RoleSecurity : public ::testing::Test {
 protected:
  World world;
  ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition = world.Definition();

  ComPtr<IKSPrivilege2> NewPrivilege(const char16_t* name) {
    ComPtr<IKSPrivilege> made;
    EXPECT_EQ(definition->CreatePrivilege(BStr(name), BStr(u"Display"), &made), S_OK);
    ComPtr<IKSPrivilege2> privilege;
    if (made) made->QueryInterface(IID_IKSPrivilege2, reinterpret_cast<void**>(&privilege));
    return privilege;
  }
  ComPtr<IKSUserRole2> NewRole(const char16_t* name) {
    ComPtr<IKSUserRole> made;
    EXPECT_EQ(definition->CreateUserRole(BStr(name), BStr(u"Display"), &made), S_OK);
    ComPtr<IKSUserRole2> role;
    if (made) made->QueryInterface(IID_IKSUserRole2, reinterpret_cast<void**>(&role));
    return role;
  }
  Node* NodeNamed(const GUID& link, const std::u16string& name) {
    for (const Link& l : world.links) {
      if (l.kind == link && l.child->internalName == name) return l.child;
    }
    return nullptr;
  }
  // Assigns role node in a new enclosure to the user or group name (the assignment is the link object).
  Node* Assign(Node* role, const std::u16string& name) {
    Node* enclosure = world.Make(Kind::Plain, u"Folder of " + name);
    Node* assignment = world.Make(Kind::Assignment, name);
    world.Connect(enclosure, role, kKsEnclosureAssignmentLink, assignment);
    return assignment;
  }
  std::vector<std::u16string> FilledNames() {
    std::vector<std::u16string> names;
    for (Node* node : world.lastFilled) names.push_back(node->internalName);
    std::sort(names.begin(), names.end());
    return names;
  }
};

// ---- Creation and lookup.

TEST_F(RoleSecurity, EachKindIsCreatedOnceByNameAndFound) {
  struct Case {
    const char* kind;
    const GUID* link;
    HRESULT exists, missing;
  };
  const Case cases[] = {
      {"privilege", &kKsPrivilegesLink, KSOM_E_PRIVILEGEALREADYEXISTS, KSOM_E_PRIVILEGENOTFOUND},
      {"user role", &kKsUserRolesLink, KSOM_E_USERROLEALREADYEXISTS, KSOM_E_USERROLENOTFOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const bool privilege = c.link == &kKsPrivilegesLink;
    auto create = [&](const char16_t* name, IUnknown** out) {
      return privilege ? definition->CreatePrivilege(BStr(name), BStr(u"Shown"), reinterpret_cast<IKSPrivilege**>(out))
                       : definition->CreateUserRole(BStr(name), BStr(u"Shown"), reinterpret_cast<IKSUserRole**>(out));
    };
    auto find = [&](const char16_t* name, IUnknown** out) {
      return privilege ? definition->GetPrivilege(BStr(name), reinterpret_cast<IKSPrivilege**>(out))
                       : definition->GetUserRole(BStr(name), reinterpret_cast<IKSUserRole**>(out));
    };
    ComPtr<IUnknown> made;
    ASSERT_EQ(create(u"Approve", &made), S_OK);
    ASSERT_TRUE(made);
    Node* node = NodeNamed(*c.link, u"Approve");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->displayName, u"Shown");
    EXPECT_EQ(node->kind, privilege ? Kind::Privilege : Kind::Role);

    ComPtr<IUnknown> again;
    EXPECT_EQ(create(u"Approve", &again), c.exists);
    EXPECT_FALSE(again);
    EXPECT_EQ(world.CountLinks(*c.link), 1u) << "a refused name creates nothing";

    ComPtr<IUnknown> found;
    ASSERT_EQ(find(u"Approve", &found), S_OK);
    ComPtr<IKSPrivilege> asPrivilege;
    ComPtr<IKSUserRole> asRole;
    BStr name;
    if (privilege) {
      found->QueryInterface(IID_IKSPrivilege, reinterpret_cast<void**>(&asPrivilege));
      ASSERT_TRUE(asPrivilege);
      asPrivilege->get_Name(&name);
    } else {
      found->QueryInterface(IID_IKSUserRole, reinterpret_cast<void**>(&asRole));
      ASSERT_TRUE(asRole);
      asRole->get_Name(&name);
    }
    EXPECT_EQ(Text(name), u"Approve");
    ComPtr<IUnknown> none;
    EXPECT_EQ(find(u"Missing", &none), c.missing);
    EXPECT_FALSE(none);
  }
  EXPECT_EQ(world.aborts, 0);
}

TEST_F(RoleSecurity, CreationNeedsEveryArgument) {
  ComPtr<IKSPrivilege> privilege;
  EXPECT_EQ(definition->CreatePrivilege(nullptr, BStr(u"x"), &privilege), E_INVALIDARG);
  EXPECT_EQ(definition->CreatePrivilege(BStr(u"x"), nullptr, &privilege), E_INVALIDARG);
  EXPECT_EQ(definition->CreatePrivilege(BStr(u"x"), BStr(u"x"), nullptr), E_INVALIDARG);
  EXPECT_EQ(world.CountLinks(kKsPrivilegesLink), 0u);
}

// A lookup that fails for another reason than "not found" could hide a privilege of that name: nothing is made.
TEST_F(RoleSecurity, FailedLookupCreatesNoDuplicate) {
  world.lookupResult = E_ACCESSDENIED;
  ComPtr<IKSPrivilege> privilege;
  EXPECT_EQ(definition->CreatePrivilege(BStr(u"Approve"), BStr(u"Approve"), &privilege), E_ACCESSDENIED);
  ComPtr<IKSUserRole> role;
  EXPECT_EQ(definition->CreateUserRole(BStr(u"Editor"), BStr(u"Editor"), &role), E_ACCESSDENIED);
  EXPECT_TRUE(world.links.size() == 1) << "only the root context link";
  EXPECT_EQ(world.aborts, 0);
}

// A failure after the object was made leaves the transaction to roll back, so no unlinked privilege survives a
// later commit; a failure before anything was made leaves the transaction alone.
TEST_F(RoleSecurity, FailureAfterTheObjectWasMadeAbortsTheTransaction) {
  struct Case {
    const char* name;
    HRESULT createResult, linkResult;
    int aborts;
  };
  const Case cases[] = {
      {"object cannot be made", KSOM_E_CANNOTCREATEOBJECT, S_OK, 0},
      {"object cannot be linked", S_OK, E_ACCESSDENIED, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World fresh;
    fresh.createResult = c.createResult;
    fresh.linkResult = c.linkResult;
    auto owner = fresh.Definition();
    ComPtr<IKSPrivilege> privilege;
    EXPECT_TRUE(FAILED(owner->CreatePrivilege(BStr(u"Approve"), BStr(u"Approve"), &privilege)));
    EXPECT_FALSE(privilege);
    EXPECT_EQ(fresh.aborts, c.aborts);
    EXPECT_EQ(fresh.CountLinks(kKsPrivilegesLink), 0u);
  }
}

// ---- Privileges.

TEST_F(RoleSecurity, NewPrivilegeReadsEmptyAndKeepsWhatIsWritten) {
  auto privilege = NewPrivilege(u"Approve");
  ASSERT_TRUE(privilege);
  BStr category, sub;
  EXPECT_EQ(privilege->get_Category(&category), S_OK);
  EXPECT_EQ(Text(category), u"");
  EXPECT_EQ(privilege->get_SubCategory(&sub), S_OK);
  EXPECT_EQ(Text(sub), u"");
  ComPtr<IDispatch> associated;
  EXPECT_EQ(privilege->get_AssociatedObject(&associated), S_OK);
  EXPECT_FALSE(associated);

  struct Number {
    const char* name;
    HRESULT (IKSPrivilege2::*get)(LONG*);
    HRESULT (IKSPrivilege2::*put)(LONG);
  };
  const Number numbers[] = {
      {"group", &IKSPrivilege2::get_Group, &IKSPrivilege2::put_Group},
      {"number", &IKSPrivilege2::get_Number, &IKSPrivilege2::put_Number},
      {"document-type relation", &IKSPrivilege2::get_DocumentTypeAware, &IKSPrivilege2::put_DocumentTypeAware},
      {"protection", &IKSPrivilege2::get_ProtectionMode, &IKSPrivilege2::put_ProtectionMode},
  };
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.name);
    LONG value = -1;
    EXPECT_EQ(((*privilege).*n.get)(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(((*privilege).*n.put)(7), S_OK);
    EXPECT_EQ(((*privilege).*n.get)(&value), S_OK);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(((*privilege).*n.get)(nullptr), E_POINTER);
  }
  EXPECT_EQ(privilege->put_Category(BStr(u"Lookup List")), S_OK);
  privilege->get_Category(&category);
  EXPECT_EQ(Text(category), u"Lookup List");
  EXPECT_EQ(privilege->put_Category(nullptr), S_OK);
  privilege->get_Category(&category);
  EXPECT_EQ(Text(category), u"");
}

TEST_F(RoleSecurity, NumberOfAnotherTypeIsNotReturned) {
  auto privilege = NewPrivilege(u"Approve");
  Node* node = NodeNamed(kKsPrivilegesLink, u"Approve");
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(privilege->put_Group(3), S_OK);
  ASSERT_EQ(node->attributes.size(), 1u);
  VariantClear(&node->attributes.begin()->second.v);
  VariantValue(u"3").Detach(&node->attributes.begin()->second.v);
  LONG group = -1;
  EXPECT_EQ(privilege->get_Group(&group), E_UNEXPECTED);
  EXPECT_EQ(group, 0);
}

TEST_F(RoleSecurity, AssociatedObjectIsReplacedNotAdded) {
  auto privilege = NewPrivilege(u"Approve");
  Node* first = world.Make(Kind::Role, u"List A");
  Node* second = world.Make(Kind::Role, u"List B");
  second->displayName = u"Second list";
  EXPECT_EQ(privilege->putref_AssociatedObject(nullptr), E_INVALIDARG);
  for (Node* target : {first, second}) {
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(target->GetTypedObject(&wrapper), S_OK);
    ASSERT_EQ(privilege->putref_AssociatedObject(wrapper.Get()), S_OK);
  }
  ASSERT_EQ(world.CountLinks(kAssociationLink), 1u);
  ComPtr<IDispatch> associated;
  ASSERT_EQ(privilege->get_AssociatedObject(&associated), S_OK);
  ComPtr<IKSUserRole> asRole;
  ASSERT_TRUE(associated);
  associated->QueryInterface(IID_IKSUserRole, reinterpret_cast<void**>(&asRole));
  ASSERT_TRUE(asRole);
  BStr name, sub;
  asRole->get_Name(&name);
  EXPECT_EQ(Text(name), u"List B");
  EXPECT_EQ(privilege->get_SubCategory(&sub), S_OK);
  EXPECT_EQ(Text(sub), u"Second list");
}

// ---- The change privilege.

TEST_F(RoleSecurity, ChangePrivilegeGuardsItsOwnReassignment) {
  ComPtr<IKSPrivilege> none;
  EXPECT_EQ(definition->get_ChangePrivilege(&none), S_OK);
  EXPECT_FALSE(none);
  BStr name;
  EXPECT_EQ(definition->get_ChangePrivilegeName(&name), KSOM_E_PRIVILEGENOTFOUND);
  EXPECT_EQ(definition->get_ChangePrivilege(nullptr), E_INVALIDARG);

  auto security = NewPrivilege(u"SecurityAdmin");
  ComPtr<IKSPrivilege> asPrivilege;
  security->QueryInterface(IID_IKSPrivilege, reinterpret_cast<void**>(&asPrivilege));
  world.mayConfigure = false;
  EXPECT_EQ(definition->putref_ChangePrivilege(asPrivilege.Get()), E_ACCESSDENIED)
      << "none assigned yet: only a configuration manager may assign the first";
  world.mayConfigure = true;
  ASSERT_EQ(definition->putref_ChangePrivilege(asPrivilege.Get()), S_OK);
  ASSERT_EQ(definition->get_ChangePrivilegeName(&name), S_OK);
  EXPECT_EQ(Text(name), u"SecurityAdmin");
  ComPtr<IKSPrivilege> current;
  ASSERT_EQ(definition->get_ChangePrivilege(&current), S_OK);
  ASSERT_TRUE(current);
  BStr currentName;
  current->get_Name(&currentName);
  EXPECT_EQ(Text(currentName), u"SecurityAdmin");

  EXPECT_EQ(definition->putref_ChangePrivilege(nullptr), E_ACCESSDENIED)
      << "the caller does not hold it, configuration right or not";
  world.heldPrivileges.insert(u"SecurityAdmin");
  EXPECT_EQ(definition->putref_ChangePrivilege(nullptr), S_OK);
  EXPECT_EQ(definition->get_ChangePrivilege(&none), S_OK);
  EXPECT_FALSE(none);
}

// Holding the current change privilege is not enough to replace it: with role-based security off every caller
// holds it, so whoever may not change the configuration is refused, and the privilege stays.
TEST_F(RoleSecurity, ChangePrivilegeIsReplacedOnlyByWhoMayChangeTheConfiguration) {
  auto security = NewPrivilege(u"SecurityAdmin");
  auto other = NewPrivilege(u"DocumentEdit");
  ComPtr<IKSPrivilege> first, second;
  security->QueryInterface(IID_IKSPrivilege, reinterpret_cast<void**>(&first));
  other->QueryInterface(IID_IKSPrivilege, reinterpret_cast<void**>(&second));
  ASSERT_EQ(definition->putref_ChangePrivilege(first.Get()), S_OK);
  world.heldPrivileges.insert(u"SecurityAdmin");
  world.mayConfigure = false;
  for (IKSPrivilege* replacement : {second.Get(), static_cast<IKSPrivilege*>(nullptr)}) {
    EXPECT_EQ(definition->putref_ChangePrivilege(replacement), E_ACCESSDENIED);
    BStr name;
    ASSERT_EQ(definition->get_ChangePrivilegeName(&name), S_OK);
    EXPECT_EQ(Text(name), u"SecurityAdmin");
  }
  world.mayConfigure = true;
  EXPECT_EQ(definition->putref_ChangePrivilege(second.Get()), S_OK);
}

TEST_F(RoleSecurity, ChangePrivilegeThatNoLongerExists) {
  auto security = NewPrivilege(u"SecurityAdmin");
  ComPtr<IKSPrivilege> asPrivilege;
  security->QueryInterface(IID_IKSPrivilege, reinterpret_cast<void**>(&asPrivilege));
  ASSERT_EQ(definition->putref_ChangePrivilege(asPrivilege.Get()), S_OK);
  world.links.erase(std::remove_if(world.links.begin(), world.links.end(),
                                   [](const Link& l) { return l.kind == kKsPrivilegesLink; }),
                    world.links.end());
  ComPtr<IKSPrivilege> current;
  EXPECT_EQ(definition->get_ChangePrivilege(&current), KSOM_E_PRIVILEGENOTFOUND);
  BStr name;
  EXPECT_EQ(definition->get_ChangePrivilegeName(&name), S_OK);
  EXPECT_EQ(Text(name), u"SecurityAdmin");
}

TEST_F(RoleSecurity, NinthOperationIsNotProvided) {
  EXPECT_EQ(definition->ReservedOperation(nullptr), E_INVALIDARG);
  EXPECT_EQ(definition->ReservedOperation(static_cast<IKSInternalSection*>(world.AsSection())), E_NOTIMPL);
}

// ---- The privileges view.

// Privileges say whether they apply with document-type security (1), without it (2), with both (3) or say
// nothing; with it on, the privileges of the hybrid-part and emergency document classes apply as well.
TEST_F(RoleSecurity, PrivilegesViewFollowsTheDocumentTypeSecuritySetting) {
  struct Aware {
    const char16_t* name;
    LONG value;  // 0: nothing stored
  };
  for (const Aware& a : {Aware{u"Any", 0}, Aware{u"With", 1}, Aware{u"Without", 2}, Aware{u"Both", 3}}) {
    auto privilege = NewPrivilege(a.name);
    if (a.value) privilege->put_DocumentTypeAware(a.value);
  }
  Node* hybridClass = world.Make(Kind::Plain, u"_HybridPartDocument");
  world.Connect(&world.DefinitionNode(), hybridClass, kKsDocumentTypesLink);
  Node* hybridPrivilege = world.Make(Kind::Privilege, u"HybridEdit");
  world.Connect(hybridPrivilege, hybridClass, kAssociationLink);

  struct Case {
    const char* name;
    VARTYPE settingType;
    VARIANT_BOOL setting;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"never set", VT_EMPTY, VARIANT_FALSE, {u"Any", u"Both", u"Without"}},
      {"off", VT_BOOL, VARIANT_FALSE, {u"Any", u"Both", u"Without"}},
      {"on", VT_BOOL, VARIANT_TRUE, {u"Any", u"Both", u"HybridEdit", u"With"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& setting = world.DefinitionNode().attributes[u"_USE_DOCUMENTTYPE_SECURITY"].v;
    VariantClear(&setting);
    setting.vt = c.settingType;
    setting.boolVal = c.setting;
    world.lastFilled.clear();
    ComPtr<IDispatch> view;
    ASSERT_EQ(definition->get_Privileges(&view), S_OK);
    ASSERT_TRUE(view);
    EXPECT_EQ(FilledNames(), c.expected);
  }
}

TEST_F(RoleSecurity, PlainPrivilegesViewListsEveryPrivilege) {
  for (const char16_t* name : {u"A", u"B", u"C"}) NewPrivilege(name)->put_DocumentTypeAware(1);
  auto plain = world.Definition(CKSRBSDefinition::kPlainPrivilegeView);
  ComPtr<IDispatch> view;
  ASSERT_EQ(plain->get_Privileges(&view), S_OK);
  ComPtr<IKSTableViewCollection> collection;
  view->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&collection));
  ASSERT_TRUE(collection);
  LONG count = 0;
  collection->get_Count(&count);
  EXPECT_EQ(count, 3);
}

TEST_F(RoleSecurity, UnreadableSettingFailsTheView) {
  VariantValue(u"yes").Detach(&world.DefinitionNode().attributes[u"_USE_DOCUMENTTYPE_SECURITY"].v);
  ComPtr<IDispatch> view;
  EXPECT_EQ(definition->get_Privileges(&view), KSOM_E_CANNOTLOADPRIVILEGESCOLLECTION);
  EXPECT_FALSE(view);
}

// ---- Guarded removal.

TEST_F(RoleSecurity, AssignedRoleIsNotRemovedFromTheRolesView) {
  NewRole(u"Editor");
  NewRole(u"Reader");
  Node* editor = NodeNamed(kKsUserRolesLink, u"Editor");
  Assign(editor, u"alice");
  Assign(editor, u"engineers");
  ComPtr<IDispatch> view;
  ASSERT_EQ(definition->get_UserRoles(&view), S_OK);
  ComPtr<IKSTableViewCollection> roles;
  view->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&roles));
  ASSERT_TRUE(roles);
  LONG count = 0;
  roles->get_Count(&count);
  EXPECT_EQ(count, 2);

  ComPtr<IKSEventSinkHost> host;
  definition->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&host));
  struct Case {
    const char16_t* role;
    HRESULT expected;
  };
  for (const Case& c : {Case{u"Editor", KSOM_E_USERROLESTILLASSIGNED}, Case{u"Reader", S_OK}}) {
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(NodeNamed(kKsUserRolesLink, c.role)->GetTypedObject(&wrapper), S_OK);
    VariantValue item = ObjectItem(wrapper.Get());
    VARIANT_BOOL allowed = VARIANT_TRUE;
    EXPECT_EQ(host->BeforeRemove(0, item.Ptr(), &allowed), c.expected);
    EXPECT_EQ(allowed, SUCCEEDED(c.expected) ? VARIANT_TRUE : VARIANT_FALSE);
  }
}

TEST_F(RoleSecurity, PrivilegeRemovalRespectsProtection) {
  struct Case {
    const char* name;
    LONG protection;
    LONG flags;
    bool mayConfigure;
    HRESULT expected;
  };
  const Case cases[] = {
      {"unprotected", 0, 0, false, S_OK},
      {"protected", 1, 0, true, E_ACCESSDENIED},
      {"protected, flag set, no configuration right", 1, CKSRBSDefinition::kAllowProtectedRemoval, false,
       E_ACCESSDENIED},
      {"protected, flag set, configuration right", 1, CKSRBSDefinition::kAllowProtectedRemoval, true, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World fresh;  // made and protected by an account that may configure the vault
    auto owner = fresh.Definition(c.flags);
    ComPtr<IKSPrivilege> made;
    ASSERT_EQ(owner->CreatePrivilege(BStr(u"Approve"), BStr(u"Approve"), &made), S_OK);
    ComPtr<IKSPrivilege2> privilege;
    made->QueryInterface(IID_IKSPrivilege2, reinterpret_cast<void**>(&privilege));
    privilege->put_ProtectionMode(c.protection);
    fresh.mayConfigure = c.mayConfigure;
    Node* node = nullptr;
    for (const Link& l : fresh.links) {
      if (l.kind == kKsPrivilegesLink) node = l.child;
    }
    // Granted by two roles, one of which was deleted meanwhile.
    Node* kept = fresh.Make(Kind::Role, u"Editor");
    Node* gone = fresh.Make(Kind::Role, u"Old");
    fresh.Connect(kept, node, kKsRoleGrantLink);
    fresh.Connect(gone, node, kKsRoleGrantLink);
    fresh.deleted.push_back(gone->Id());

    ComPtr<IKSEventSinkHost> host;
    owner->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&host));
    VariantValue item = ObjectItem(privilege.Get());
    VARIANT_BOOL allowed = VARIANT_TRUE;
    EXPECT_EQ(host->BeforeRemove(1, item.Ptr(), &allowed), c.expected);
    EXPECT_EQ(allowed, SUCCEEDED(c.expected) ? VARIANT_TRUE : VARIANT_FALSE);
    // Allowed: the grant of the living role is taken away first; refused: every grant stays.
    EXPECT_EQ(fresh.CountLinks(kKsRoleGrantLink), SUCCEEDED(c.expected) ? 1u : 2u);
  }
}

TEST_F(RoleSecurity, PrivilegeRemovalNeedsAnObjectItem) {
  ComPtr<IKSEventSinkHost> host;
  definition->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&host));
  VariantValue text(u"Approve");
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(host->BeforeRemove(1, text.Ptr(), &allowed), E_POINTER);
  EXPECT_EQ(allowed, VARIANT_FALSE);
  EXPECT_EQ(host->BeforeRemove(5, text.Ptr(), &allowed), S_OK) << "other views are not guarded";
  EXPECT_EQ(allowed, VARIANT_TRUE);
}

// ---- User roles.

TEST_F(RoleSecurity, GrantingAndRevokingNeedTheConfigurationRight) {
  auto role = NewRole(u"Editor");
  ComPtr<IKSEventSinkHost> host;
  role->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&host));
  ASSERT_TRUE(host);
  VariantValue item(u"x");
  struct Case {
    const char* name;
    LONG tag;
    bool mayConfigure;
    HRESULT expected;
  };
  const Case cases[] = {
      {"manager", 0, true, S_OK},
      {"other user", 0, false, E_ACCESSDENIED},
      {"unknown view", 1, true, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.mayConfigure = c.mayConfigure;
    for (auto before : {&IKSEventSinkHost::BeforeAdd, &IKSEventSinkHost::BeforeRemove}) {
      VARIANT_BOOL allowed = VARIANT_TRUE;
      EXPECT_EQ(((*host).*before)(c.tag, item.Ptr(), &allowed), c.expected);
      EXPECT_EQ(allowed, c.expected == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    }
  }
}

TEST_F(RoleSecurity, RolePrivilegesAreTheGrantedOnes) {
  auto role = NewRole(u"Editor");
  Node* roleNode = NodeNamed(kKsUserRolesLink, u"Editor");
  NewPrivilege(u"Edit");
  NewPrivilege(u"Delete");
  world.Connect(roleNode, NodeNamed(kKsPrivilegesLink, u"Edit"), kKsRoleGrantLink);
  ComPtr<IDispatch> view;
  ASSERT_EQ(role->get_Privileges(&view), S_OK);
  EXPECT_EQ(FilledNames(), std::vector<std::u16string>{u"Edit"});
  EXPECT_EQ(role->get_Privileges(nullptr), E_POINTER);
}

TEST_F(RoleSecurity, RoleListsAndRemovesItsAssignments) {
  auto role = NewRole(u"Editor");
  Node* roleNode = NodeNamed(kKsUserRolesLink, u"Editor");
  for (const char16_t* assignee : {u"alice", u"bob", u"engineers"}) Assign(roleNode, assignee);
  Assign(world.Make(Kind::Role, u"Other"), u"carol");

  ComPtr<IDispatch> view;
  ASSERT_EQ(role->get_Assignments(&view), S_OK);
  ComPtr<IKSTableViewROCollection> readOnly;
  view->QueryInterface(IID_IKSTableViewROCollection, reinterpret_cast<void**>(&readOnly));
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(FilledNames(), (std::vector<std::u16string>{u"alice", u"bob", u"engineers"}));

  ASSERT_EQ(role->RemoveAssignments(), S_OK);
  EXPECT_EQ(world.CountLinks(kKsEnclosureAssignmentLink), 1u) << "another role's assignment stays";
  EXPECT_EQ(world.aborts, 0);
}

// A walk that stops part-way has deleted some assignments: the transaction is aborted so that none of it is
// committed; a walk that fails before deleting anything leaves the transaction alone.
TEST_F(RoleSecurity, FailedRemovalOfAssignmentsAbortsOnlyAfterAChange) {
  for (int failAt : {0, 1}) {
    SCOPED_TRACE(failAt);
    World fresh;
    auto owner = fresh.Definition();
    ComPtr<IKSUserRole> made;
    ASSERT_EQ(owner->CreateUserRole(BStr(u"Editor"), BStr(u"Editor"), &made), S_OK);
    ComPtr<IKSUserRole2> role;
    made->QueryInterface(IID_IKSUserRole2, reinterpret_cast<void**>(&role));
    Node* roleNode = nullptr;
    for (const Link& l : fresh.links) {
      if (l.kind == kKsUserRolesLink) roleNode = l.child;
    }
    for (const char16_t* assignee : {u"alice", u"bob"}) {
      fresh.Connect(fresh.Make(Kind::Plain, u"Folder"), roleNode, kKsEnclosureAssignmentLink,
                    fresh.Make(Kind::Assignment, assignee));
    }
    fresh.deleteFailAt = failAt;
    EXPECT_EQ(role->RemoveAssignments(), E_ACCESSDENIED);
    EXPECT_EQ(fresh.aborts, failAt == 0 ? 0 : 1);
  }
}

TEST_F(RoleSecurity, AssignmentQueryIsTheEngineStepToTheAssignmentLinks) {
  auto role = NewRole(u"Editor");
  Node* roleNode = NodeNamed(kKsUserRolesLink, u"Editor");
  ComPtr<IUnknown> query;
  EXPECT_EQ(role->get_AssignmentQuery(&query), KSOM_E_OBJECTNOTLOADED);
  EXPECT_FALSE(query);
  EXPECT_EQ(role->get_AssignmentQuery(nullptr), E_POINTER);

  QueryItem item;
  roleNode->item = &item;
  ASSERT_EQ(role->get_AssignmentQuery(&query), S_OK);
  EXPECT_EQ(query.Get(), static_cast<IUnknown*>(static_cast<IKSEngineQuery*>(&item.query)));
  EXPECT_EQ(item.query.kind, 3) << "the link objects of the role's parent links";
  EXPECT_EQ(item.query.linkClass, kKsEnclosureAssignmentLink);
  EXPECT_EQ(item.query.withContexts, 0);
  EXPECT_EQ(item.query.count, 0);
  query = nullptr;  // before the item it points into
  roleNode->item = nullptr;
}

// ---- Assignments.

TEST_F(RoleSecurity, AssignmentNamesExactlyOneRole) {
  Node* editor = world.Make(Kind::Role, u"Editor");
  Node* reader = world.Make(Kind::Role, u"Reader");
  Node* folder = world.Make(Kind::Plain, u"Folder");
  struct Case {
    const char* name;
    std::vector<Node*> roles;
    HRESULT expected;
  };
  const Case cases[] = {
      {"no role", {}, E_UNEXPECTED},
      {"one role", {editor}, S_OK},
      {"two roles", {editor, reader}, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node* assignment = world.Make(Kind::Assignment, u"alice");
    for (Node* role : c.roles) world.Connect(folder, role, kKsEnclosureAssignmentLink, assignment);
    ComPtr<IKSUserRoleAssignment> wrapper;
    ASSERT_EQ(CKSUserRoleAssignment::CreateInstance(assignment->AsObject(), world.AsSection(), &wrapper), S_OK);
    ASSERT_TRUE(wrapper);
    BStr name;
    EXPECT_EQ(wrapper->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), u"alice");
    ComPtr<IDispatch> role;
    EXPECT_EQ(wrapper->get_UserRole(&role), c.expected);
    if (c.expected == S_OK) {
      ComPtr<IKSUserRole> typed;
      role->QueryInterface(IID_IKSUserRole, reinterpret_cast<void**>(&typed));
      ASSERT_TRUE(typed);
      BStr roleName;
      typed->get_Name(&roleName);
      EXPECT_EQ(Text(roleName), u"Editor");
    } else {
      EXPECT_FALSE(role);
    }
  }
}

TEST_F(RoleSecurity, UnboundWrappersAnswerUnexpected) {
  ComPtr<CKSPrivilege> privilege;
  privilege.Attach(new CKSPrivilege(nullptr));
  BStr name;
  EXPECT_EQ(privilege->get_Name(&name), E_UNEXPECTED);
  ComPtr<CKSRBSDefinition> unbound;
  unbound.Attach(new CKSRBSDefinition(nullptr, kDefinitionMetaClass));
  ComPtr<IKSPrivilege> made;
  EXPECT_EQ(unbound->CreatePrivilege(BStr(u"x"), BStr(u"x"), &made), E_UNEXPECTED);
  ComPtr<CKSUserRole> role;
  role.Attach(new CKSUserRole(nullptr));
  EXPECT_EQ(role->InitializeObject(world.AsSection(), nullptr), E_UNEXPECTED);
}

}  // namespace
