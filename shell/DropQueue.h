// SPDX-License-Identifier: GPL-3.0-or-later
// Drops that were accepted while the inbox was busy, or that came from
// another program (which waits for the answer before a prompt may open): each
// runs once the inbox is free, in the order they came, and is never lost.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "Inbox.h"

class DropQueue : public QObject {
    Q_OBJECT
public:
    // afterEach runs after every drop carried out (the own box is read again).
    // liDragged is the window's document drag out of lvDocs.
    DropQueue(parvane::Inbox& inbox, const std::optional<std::string>& liDragged,
              std::function<void()> afterEach, QObject* pParent = nullptr);
    ~DropQueue() override;

    void Add(std::function<void()> run);
    int Pending() const { return static_cast<int>(m_pending.size()); }

    // Whether a drop may run now: no operation, no transfer wait and no
    // document drag in progress.
    bool InboxIsFree() const;

    // Runs a drop at once when the inbox is free, else queues it. A drop of
    // the list's own document drag runs inside that drag (fOwnDrag).
    void RunOrAdd(std::function<void()> run, bool fOwnDrag = false);

    // Looks at the queue again from the event loop: the document drag that
    // held it back has ended. (The inbox's end of work calls it by itself.)
    void RunPendingSoon();

private:
    void RunPending();

    parvane::Inbox& m_inbox;
    const std::optional<std::string>& m_liDragged;
    std::function<void()> m_afterEach;
    std::deque<std::function<void()>> m_pending;
    int m_iIdleCallback = 0;
};
