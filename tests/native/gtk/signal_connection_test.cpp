#include "platform/gtk/gobject.hpp"

#include <gtest/gtest.h>

#include <memory>

// The connection's promise: a handler runs only while its connection (or,
// once let go for the instance's life, its instance) lives, and what the
// handler holds is freed when it can no longer run. GSimpleAction's
// "activate" stands in for any signal; it needs no display.
namespace quillane::gtk {
namespace {

struct Handler {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    // Held by the handler: expired once GLib has freed the handler.
    std::weak_ptr<int> held() const { return calls; }
};

GRef<GSimpleAction> new_action() { return GRef<GSimpleAction>::adopt(g_simple_action_new("a", nullptr)); }

SignalConnection count_activations(GSimpleAction* action, const Handler& handler) {
    return connect<void(GSimpleAction*, GVariant*)>(action, "activate",
                                                    [calls = handler.calls](GSimpleAction*, GVariant*) { ++*calls; });
}

void activate(const GRef<GSimpleAction>& action) { g_action_activate(G_ACTION(action.get()), nullptr); }

TEST(SignalConnection, TheHandlerRunsOnlyWhileItsConnectionLives) {
    const auto action = new_action();
    Handler handler;
    std::weak_ptr<int> held;
    {
        Handler local;
        held = local.held();
        const SignalConnection connection = count_activations(action.get(), local);
        activate(action);
        activate(action);
        EXPECT_EQ(*local.calls, 2);
        handler = local;
    }
    activate(action);
    EXPECT_EQ(*handler.calls, 2) << "ran after its connection went";
    handler = {};
    EXPECT_TRUE(held.expired()) << "the handler was not freed when disconnected";
}

TEST(SignalConnection, MovingHandsOverTheHandlerAndAssigningEndsTheOldOne) {
    const auto action = new_action();
    const auto other = new_action();
    Handler first, second;
    SignalConnection kept;
    {
        SignalConnection made = count_activations(action.get(), first);
        SignalConnection moved(std::move(made));
        kept = std::move(moved);
    }
    activate(action);
    EXPECT_EQ(*first.calls, 1) << "the moved-from connection disconnected the handler";

    kept = count_activations(other.get(), second);
    activate(action);
    activate(other);
    EXPECT_EQ(*first.calls, 1) << "assigning a new connection left the old handler connected";
    EXPECT_EQ(*second.calls, 1);
}

TEST(SignalConnection, AnInstanceThatGoesFirstFreesTheHandlerAndLeavesTheConnectionHarmless) {
    Handler handler;
    const std::weak_ptr<int> held = handler.held();
    auto action = new_action();
    SignalConnection connection = count_activations(action.get(), handler);
    handler = {};
    action = {};
    EXPECT_TRUE(held.expired()) << "the handler outlived its instance";
    connection.disconnect();  // the instance is gone: nothing to do, nothing to touch
}

TEST(SignalConnection, AHandlerKeptForTheInstancesLifeRunsUntilTheInstanceGoes) {
    Handler handler;
    const std::weak_ptr<int> held = handler.held();
    auto action = new_action();
    count_activations(action.get(), handler).keep_for_instance_life();
    activate(action);
    EXPECT_EQ(*handler.calls, 1);
    handler = {};
    EXPECT_FALSE(held.expired());
    action = {};
    EXPECT_TRUE(held.expired());
}

TEST(GWeak, AnswersTheObjectWhileItLivesAndNothingAfter) {
    auto action = new_action();
    const GWeak<GSimpleAction> weak(action.get());
    const GWeak<GSimpleAction> copy = weak;
    EXPECT_EQ(weak.get().get(), action.get());
    EXPECT_EQ(copy.get().get(), action.get());
    action = {};
    EXPECT_FALSE(weak.get());
    EXPECT_FALSE(copy.get());
    EXPECT_FALSE(GWeak<GSimpleAction>().get());
}

}  // namespace
}  // namespace quillane::gtk
