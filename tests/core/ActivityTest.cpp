// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Activity.h"
#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "OperationGuard.h"
#include "TempDir.h"
#include "net/inetUtils.h"

namespace parvane {
namespace {

namespace fs = std::filesystem;
using Kind = Activity::Kind;

struct State {
    bool fOperating, fRefreshing, fPromptUp, fBusy, fIdle;
    bool operator==(const State&) const = default;
};

State Of(const Activity& activity) {
    return {activity.IsOperating(), activity.IsRefreshing(), activity.IsPromptUp(),
            activity.IsBusy(), activity.IsIdle()};
}

TEST(Activity, EachScopeShowsAsItsOwnKind) {
    const struct {
        Kind kind;
        State during;
    } cases[] = {
        {Kind::Operation, {true, false, false, true, false}},
        {Kind::Refresh, {false, true, false, false, false}},
        {Kind::Transfer, {false, false, false, false, false}},
        {Kind::Prompt, {false, false, true, false, false}},
    };
    for (const auto& c : cases) {
        Activity activity;
        int iIdle = 0;
        activity.AddIdleCallback([&] {
            EXPECT_TRUE(activity.IsIdle());
            ++iIdle;
        });
        EXPECT_EQ(Of(activity), (State{false, false, false, false, true}));
        {
            Activity::Scope scope(activity, c.kind);
            EXPECT_EQ(Of(activity), c.during) << static_cast<int>(c.kind);
        }
        EXPECT_TRUE(activity.IsIdle());
        EXPECT_EQ(iIdle, 1) << static_cast<int>(c.kind);
    }
}

TEST(Activity, IdleIsCalledOnceTheOutermostScopeEnds) {
    Activity activity;
    std::vector<std::string> calls;
    const int iFirst = activity.AddIdleCallback([&] { calls.push_back("first"); });
    activity.AddIdleCallback([&] { calls.push_back("second"); });
    {
        Activity::Scope operation(activity, Kind::Operation);
        {
            Activity::Scope transfer(activity, Kind::Transfer);
            Activity::Scope prompt(activity, Kind::Prompt);
        }
        EXPECT_TRUE(calls.empty()) << "idle while the operation still runs";
        { Activity::Scope refresh(activity, Kind::Refresh); }
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    // A callback removed is not called again; a throw ends the scope too.
    activity.RemoveIdleCallback(iFirst);
    try {
        Activity::Scope operation(activity, Kind::Operation);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "second"}));
    EXPECT_TRUE(activity.IsIdle());
}

TEST(Activity, AWaitHandlingEventsIsBusyButNoScope) {
    Activity activity;
    test::FakeEventPump pump;
    State seen{};
    pump.onPump = [&] { seen = Of(activity); };
    PumpEvents(pump);
    EXPECT_EQ(seen, (State{false, false, false, true, false}));
    EXPECT_TRUE(activity.IsIdle());
}

// The inbox keeps its own: a refresh's transfer, its prompts, the
// operations; the window's handler that runs in the wait sees them.
TEST(Activity, TheInboxCountsWhatItIsDoing) {
    test::DevServer server;
    fs::create_directories(server.Root() / "boxes");
    test::WriteFile(server.Root() / "boxes" / "alice.box",
                    "<box><box_list/><documents><document new=\"yes\">a.txt</document>"
                    "</documents></box>");
    test::TempDir app;
    test::FakeDesktop desk;
    Inbox inbox{desk.Services(false), app.Str()};
    inbox.UseSettings({.strServerRoot = server.URL(""), .strBoxName = "alice"});
    const Activity& activity = inbox.activity();
    int iIdle = 0;
    inbox.activity().AddIdleCallback([&] { ++iIdle; });

    std::vector<State> inWait;
    desk.pump.onPump = [&] { inWait.push_back(Of(activity)); };
    const RefreshResult result = inbox.RefreshBox(inbox.strMyBoxPath());
    EXPECT_EQ(result.status, RefreshStatus::Changed) << result.strWhy;
    ASSERT_FALSE(inWait.empty()) << "the transfer never waited";
    for (const State& state : inWait) EXPECT_EQ(state, (State{false, true, false, true, false}));
    EXPECT_EQ(iIdle, 1);
    EXPECT_TRUE(activity.IsIdle());

    // A prompt shown through the inbox's desktop, inside an operation.
    std::vector<State> inPrompt;
    desk.prompts.onMsgBox = [&](const test::FakePrompts::Message&) {
        inPrompt.push_back(Of(activity));
    };
    {
        OperationGuard guard(inbox);
        inbox.Desktop().prompts.MsgBox("Hello", kMsgTitle);
        EXPECT_EQ(iIdle, 1);
    }
    EXPECT_EQ(inPrompt, (std::vector<State>{{true, false, true, true, false}}));
    EXPECT_EQ(iIdle, 2);
    EXPECT_EQ(desk.prompts.MessageTexts(), (std::vector<std::string>{"Hello"}));
}

}  // namespace
}  // namespace parvane
