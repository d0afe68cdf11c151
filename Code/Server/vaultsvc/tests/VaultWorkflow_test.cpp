// A client process builds a workflow definition through the vault server: it makes an object of the definition's
// class in a section of the server, which hands it out as the model's workflow definition; the client gives it
// states and a transition (the graph's rules hold across the process boundary, with their errors), and the
// definition the section hands out anew for the same object shows them.
#include "VaultSecondStoreTest.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsWorkflow.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The error code of the model's graph rule a second initial state breaks.
constexpr HRESULT kOnlyOneBeginState = static_cast<HRESULT>(0x800420DC);

class VaultWorkflowTest : public VaultSecondStoreTest {
 protected:
  // The model's workflow definition of the object (DKSObject).
  static ComPtr<IKSWorkflowDef> DefinitionOf(IDispatch* object) {
    ComPtr<IDispatch> typed;
    EXPECT_EQ(S_OK, As<DKSObject>(object, IID_DKSObject)->GetTypedObject(&typed));
    return typed ? As<IKSWorkflowDef>(typed.Get(), IID_IKSWorkflowDef) : nullptr;
  }
};

TEST_F(VaultWorkflowTest, AClientBuildsAWorkflowDefinitionThroughTheServer) {
  ComPtr<DKSSection> section = OpenSection();
  ASSERT_TRUE(section);
  ComPtr<IDispatch> meta;
  ASSERT_EQ(S_OK, section->get_MetaStore(&meta));
  ComPtr<IKSClass> cls;
  ASSERT_EQ(S_OK, As<IKSMetaStore>(meta.Get(), IID_IKSMetaStore)->GetClass(BStr(u"KSWorkflowDef"), &cls));
  ComPtr<IDispatch> object;
  ASSERT_EQ(S_OK, section->CreateObject(As<IDispatch>(cls.Get(), IID_IDispatch).Get(), VARIANT_FALSE, &object))
      << ThreadError();
  BStr id;
  ASSERT_EQ(S_OK, As<DKSObject>(object.Get(), IID_DKSObject)->GetIDText(&id));
  {
    ComPtr<IKSWorkflowDef> definition = DefinitionOf(object.Get());
    ASSERT_TRUE(definition);
    ASSERT_EQ(S_OK, definition->put_DisplayName(BStr(u"Release"))) << ThreadError();
    ComPtr<IKSWorkflowState> start, review, again;
    ASSERT_EQ(S_OK, definition->NewState(BStr(u"Start"), 1, &start)) << ThreadError();
    ASSERT_EQ(S_OK, definition->NewState(BStr(u"Review"), 0, &review)) << ThreadError();
    // The graph's rules hold for the client, with their messages.
    EXPECT_EQ(kOnlyOneBeginState, definition->NewState(BStr(u"Begin"), 1, &again));
    EXPECT_NE(std::string::npos, ThreadError().find("initial state")) << ThreadError();
    ComPtr<IKSWorkflowTransition> submit, back;
    ASSERT_EQ(S_OK, definition->NewTransition(BStr(u"Submit"), start.Get(), review.Get(), &submit))
        << ThreadError();
    EXPECT_EQ(E_INVALIDARG, definition->NewTransition(BStr(u"Back"), review.Get(), start.Get(), &back));
    // The transition leads to the state the client gave, as the server's own state.
    ComPtr<IDispatch> target;
    ASSERT_EQ(S_OK, submit->get_TargetState(&target)) << ThreadError();
    BStr name;
    ASSERT_EQ(S_OK, As<IKSWorkflowState>(target.Get(), IID_IKSWorkflowState)->get_Name(&name));
    EXPECT_EQ(u"Review", std::u16string(name.View()));
  }
  // The section hands the same object out anew as the definition that was built.
  ComPtr<IDispatch> opened;
  ASSERT_EQ(S_OK, section->OpenObject(id.Get(), &opened)) << ThreadError();
  ComPtr<IKSWorkflowDef> definition = DefinitionOf(opened.Get());
  ASSERT_TRUE(definition);
  BStr name;
  ASSERT_EQ(S_OK, definition->get_DisplayName(&name));
  EXPECT_EQ(u"Release", std::u16string(name.View()));
  ComPtr<IKSTableViewCollection> states, transitions;
  ASSERT_EQ(S_OK, definition->get_States(&states)) << ThreadError();
  ASSERT_EQ(S_OK, definition->get_Transitions(&transitions)) << ThreadError();
  LONG stateCount = 0, transitionCount = 0;
  ASSERT_EQ(S_OK, states->get_Count(&stateCount));
  ASSERT_EQ(S_OK, transitions->get_Count(&transitionCount));
  EXPECT_EQ(2, stateCount);
  EXPECT_EQ(1, transitionCount);
}

}  // namespace
