// A view model built in C++ works on the App it is attached to: it reads that context's
// state, follows its changes and navigates with its router.
#include "tests/ui/support/ui_harness.h"

#include "app/state/auth_notifier.h"
#include "home_view_model.h"

namespace korvanta::ui_test {
namespace {

TEST(ViewModelAttach, ABuiltViewModelWorksOnTheContextItIsAttachedTo) {
  UiHarness ui(UiOptions{.signedIn = true});
  app::HomeViewModel model;
  model.attach(ui.app());
  EXPECT_TRUE(model.signedIn());

  model.openMembership();
  EXPECT_EQ(ui.router().location(), "/membership");

  await(ui.container->auth().logout());
  ui.settle();
  EXPECT_FALSE(model.signedIn());
}

}  // namespace
}  // namespace korvanta::ui_test
