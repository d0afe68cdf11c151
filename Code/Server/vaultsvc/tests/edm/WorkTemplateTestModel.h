// The fixture of the work-area template tests: a vault with the document model's schema and its environment
// (EnvironmentModelTest, with its accounts, serving the template, state and transition classes as the vault server
// does), and helpers that build state machines through the model's interfaces.
#pragma once

#include "EnvironmentModelTest.h"
#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsWorkTemplate.h>

#include <string>

class WorkTemplateModelTest : public EnvironmentModelTest {
 protected:
  static constexpr LONG kInitial = 1, kIntermediate = 2, kEnd = 3;

  // A new template made by the environment of section (the fixture's when null).
  ComPtr<IKSWorkPackageTemplate> NewTemplate(const char16_t* name, IKSEDMEnvironment16* environment = nullptr) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, (environment ? environment : environment_.Get())->NewWorkPackageTemplate(BStr(name), &made))
        << Text();
    return As<IKSWorkPackageTemplate>(made.Get(), IID_IKSWorkPackageTemplate);
  }
  static ComPtr<IKSWorkPackageState> State(IKSWorkPackageTemplate* owner, const char16_t* name, LONG kind) {
    ComPtr<IKSWorkPackageState> state;
    EXPECT_EQ(S_OK, owner->NewState(BStr(name), &state)) << Text();
    if (state && kind) { EXPECT_EQ(S_OK, state->put_Kind(kind)) << Text(); }
    return state;
  }
  // A transition from source to target (either may be null: left unset).
  static ComPtr<IKSWorkPackageTransition> Transition(IKSWorkPackageTemplate* owner, const char16_t* name,
                                                     IKSWorkPackageState* source, IKSWorkPackageState* target) {
    ComPtr<IKSWorkPackageTransition> transition;
    EXPECT_EQ(S_OK, owner->NewTransition(BStr(name), &transition)) << Text();
    if (transition && source) { EXPECT_EQ(S_OK, transition->put_SourceState(source)) << Text(); }
    if (transition && target) { EXPECT_EQ(S_OK, transition->put_TargetState(target)) << Text(); }
    return transition;
  }
  template <class Face>
  static std::u16string NameOf(Face* object) {
    BStr name;
    if (!object || FAILED(object->get_DisplayName(&name))) return u"<none>";
    return std::u16string(name.View());
  }
  static LONG CountOf(IDispatch* collection) {
    ComPtr<IKSTableViewCollectionBase> items =
        As<IKSTableViewCollectionBase>(collection, IID_IKSTableViewCollectionBase);
    LONG count = -1;
    if (items) { EXPECT_EQ(S_OK, items->get_Count(&count)); }
    return count;
  }
  // The position of model's object in collection, or -1.
  static LONG IndexOf(IDispatch* collection, IUnknown* model) {
    ComPtr<IKSTableViewCollectionBase> items =
        As<IKSTableViewCollectionBase>(collection, IID_IKSTableViewCollectionBase);
    GUID wanted{}, id{};
    if (!items || FAILED(PersistentOf(model)->GetID(&wanted))) return -1;
    for (LONG index = 0; index < CountOf(collection); ++index) {
      VariantValue item;
      if (FAILED(items->Item(VariantValue(index).Get(), item.Ptr())) || item.Type() != VT_DISPATCH) return -1;
      if (SUCCEEDED(PersistentOf(item.Get().pdispVal)->GetID(&id)) && id == wanted) return index;
    }
    return -1;
  }
  // The privilege with key, or null.
  ComPtr<IKSObject> Privilege(const std::u16string& key) { return Child(root_.Get(), kKsPrivilegesLink, key); }
  std::u16string PrivilegeText(const std::u16string& key) {
    ComPtr<IKSObject> privilege = Privilege(key);
    BStr name;
    if (!privilege || FAILED(privilege->GetDisplayName(&name))) return u"<missing>";
    return std::u16string(name.View());
  }
  static std::u16string ErrorText() { return KsTestThreadErrorText(); }
};
