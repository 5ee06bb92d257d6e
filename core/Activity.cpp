// SPDX-License-Identifier: GPL-3.0-or-later
#include "Activity.h"

#include <algorithm>

namespace parvane {

namespace {

// The waits in progress on this thread (Activity::Wait).
thread_local int nWaitDepth = 0;

}  // namespace

Activity::Wait::Wait() { ++nWaitDepth; }

Activity::Wait::~Wait() { --nWaitDepth; }

Activity::Scope::Scope(Activity& activity, Kind kind) : m_activity(activity), m_kind(kind) {
    ++m_activity.m_counts[static_cast<int>(kind)];
}

Activity::Scope::~Scope() { m_activity.Lower(m_kind); }

bool Activity::IsTransferWaiting() { return nWaitDepth > 0; }

bool Activity::IsIdle() const {
    return std::all_of(std::begin(m_counts), std::end(m_counts), [](int n) { return n == 0; }) &&
           !IsTransferWaiting();
}

void Activity::Lower(Kind kind) {
    --m_counts[static_cast<int>(kind)];
    if (!IsIdle()) return;
    // A copy: a callback may remove itself.
    const auto callbacks = m_onIdle;
    for (const auto& [iId, onIdle] : callbacks) onIdle();
}

int Activity::AddIdleCallback(std::function<void()> onIdle) {
    m_onIdle.emplace_back(m_iNextId, std::move(onIdle));
    return m_iNextId++;
}

void Activity::RemoveIdleCallback(int iId) {
    std::erase_if(m_onIdle, [iId](const auto& entry) { return entry.first == iId; });
}

void CountedPrompts::MsgBox(const std::string& strPrompt, const std::string& strTitle) {
    Activity::Scope prompt(m_activity, Activity::Kind::Prompt);
    m_prompts.MsgBox(strPrompt, strTitle);
}

std::optional<std::string> CountedPrompts::AskNewName(const NameQuestion& question) {
    Activity::Scope prompt(m_activity, Activity::Kind::Prompt);
    return m_prompts.AskNewName(question);
}

DescriptionAnswer CountedPrompts::AskDescription(const DescriptionQuestion& question) {
    Activity::Scope prompt(m_activity, Activity::Kind::Prompt);
    return m_prompts.AskDescription(question);
}

LoginAnswer CountedPrompts::ShowLogin(const LoginQuestion& question) {
    Activity::Scope prompt(m_activity, Activity::Kind::Prompt);
    return m_prompts.ShowLogin(question);
}

}  // namespace parvane
