// SPDX-License-Identifier: GPL-3.0-or-later
#include "DropQueue.h"

DropQueue::DropQueue(parvane::Inbox& inbox, const std::optional<std::string>& liDragged,
                     std::function<void()> afterEach, QObject* pParent)
    : QObject(pParent), m_inbox(inbox), m_liDragged(liDragged), m_afterEach(std::move(afterEach)) {
    // A busy inbox is free again when a transfer or a dialog ends, which no
    // signal tells: look again shortly.
    m_tmrRetry.setInterval(20);
    m_tmrRetry.setSingleShot(true);
    connect(&m_tmrRetry, &QTimer::timeout, this, &DropQueue::RunPending);
}

bool DropQueue::InboxIsFree() const { return !m_inbox.IsBusy() && !m_liDragged; }

void DropQueue::Add(std::function<void()> run) {
    m_pending.push_back(std::move(run));
    // Never from inside the handler that took the drop: the drag ends first.
    if (!m_tmrRetry.isActive()) QTimer::singleShot(0, this, &DropQueue::RunPending);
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
    while (!m_pending.empty()) {
        if (!InboxIsFree()) {
            m_tmrRetry.start();
            return;
        }
        std::function<void()> run = std::move(m_pending.front());
        m_pending.pop_front();
        run();
        if (m_afterEach) m_afterEach();
    }
}
