// SPDX-License-Identifier: GPL-3.0-or-later
// What the inbox is in the middle of, kept in one place. Everything runs on
// one thread, but a transfer's wait and a prompt's dialog handle the
// desktop's events, so a handler of the window can run in the middle of any
// of these; it asks here what it may start (docs/architecture.md,
// "One UI thread, and re-entrancy", states the rules).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Desktop.h"

namespace parvane {

class Activity {
public:
    enum class Kind {
        Operation,  // a user operation: send, open, move, remove (its prompts included)
        Refresh,    // a read of a box file and its reconciliation
        Transfer,   // a request of the inbox, from its first turn to its answer
        Prompt,     // a message, a question or the login dialog is open
    };

    // Counts one of them as in progress for as long as it lives, on every
    // way out, a throw included. Scopes nest.
    class Scope {
    public:
        Scope(Activity& activity, Kind kind);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Activity& m_activity;
        Kind m_kind;
    };

    // A wait of this thread handling the desktop's events (PumpEvents), for
    // as long as it lives. Kept per thread, not per inbox: the tests run
    // transfers on several threads at once, and a handler on this thread
    // runs inside this thread's waits only.
    class Wait {
    public:
        Wait();
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;
    };

    Activity() = default;
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    bool IsOperating() const { return Count(Kind::Operation) > 0; }
    bool IsRefreshing() const { return Count(Kind::Refresh) > 0; }
    bool IsPromptUp() const { return Count(Kind::Prompt) > 0; }
    // A wait of this thread is handling the desktop's events: a transfer's,
    // a back-off's. Per thread (transfers run on several threads in the
    // tests); no new transfer may start from inside it.
    static bool IsTransferWaiting();
    // An operation, or a wait handling events: a new user operation (a
    // double-click, a drag, a drop) is refused or queued.
    bool IsBusy() const { return IsOperating() || IsTransferWaiting(); }
    // Nothing of the inbox is on the stack: no operation, refresh, request,
    // prompt or wait. A handler may start anything.
    bool IsIdle() const;

    // Called each time the inbox becomes idle (the last scope ended), from
    // inside that end: the callback must not start work there but post it
    // to the event loop. The id removes it again.
    int AddIdleCallback(std::function<void()> onIdle);
    void RemoveIdleCallback(int iId);

private:
    int Count(Kind kind) const { return m_counts[static_cast<int>(kind)]; }
    void Lower(Kind kind);

    int m_counts[4] = {};
    std::vector<std::pair<int, std::function<void()>>> m_onIdle;
    int m_iNextId = 1;
};

// The desktop's prompts, each counted as a Prompt of the activity while it
// is open: the inbox asks through this, whoever calls.
class CountedPrompts final : public Prompts {
public:
    CountedPrompts(Prompts& prompts, Activity& activity)
        : m_prompts(prompts), m_activity(activity) {}
    void MsgBox(const std::string& strPrompt, const std::string& strTitle) override;
    std::optional<std::string> AskNewName(const NameQuestion& question) override;
    DescriptionAnswer AskDescription(const DescriptionQuestion& question) override;
    // Shows nothing: not counted.
    std::optional<std::string> GivenDescription() const override {
        return m_prompts.GivenDescription();
    }
    LoginAnswer ShowLogin(const LoginQuestion& question) override;

private:
    Prompts& m_prompts;
    Activity& m_activity;
};

}  // namespace parvane
