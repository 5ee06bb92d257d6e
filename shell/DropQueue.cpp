// SPDX-License-Identifier: GPL-3.0-or-later
#include "DropQueue.h"

#include <QTimer>

DropQueue::DropQueue(parvane::Inbox& inbox, const std::optional<std::string>& liDragged,
                     std::function<void()> afterEach, QObject* pParent)
    : QObject(pParent), m_inbox(inbox), m_liDragged(liDragged), m_afterEach(std::move(afterEach)) {
    // The inbox says when its work has ended; the next drop then runs from
    // the event loop, never inside the end of the work before it.
    m_iIdleCallback = m_inbox.activity().AddIdleCallback([this] {
        if (!m_pending.empty()) RunPendingSoon();
    });
}

DropQueue::~DropQueue() { m_inbox.activity().RemoveIdleCallback(m_iIdleCallback); }

bool DropQueue::InboxIsFree() const { return !m_inbox.IsBusy() && !m_liDragged; }

void DropQueue::RunPendingSoon() { QTimer::singleShot(0, this, &DropQueue::RunPending); }

void DropQueue::Add(std::function<void()> run) {
    m_pending.push_back(std::move(run));
    // Never from inside the handler that took the drop: the drag ends first.
    RunPendingSoon();
}

void DropQueue::RunOrAdd(std::function<void()> run, bool fOwnDrag) {
    if (m_pending.empty() && (fOwnDrag ? !m_inbox.IsBusy() : InboxIsFree())) {
        run();
        if (m_afterEach) m_afterEach();
        return;
    }
    Add(std::move(run));
}

void DropQueue::RunPending() {
    // Not free: the end of the work or of the drag that holds it calls again.
    while (!m_pending.empty() && InboxIsFree()) {
        std::function<void()> run = std::move(m_pending.front());
        m_pending.pop_front();
        run();
        if (m_afterEach) m_afterEach();
    }
}
