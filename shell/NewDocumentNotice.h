// SPDX-License-Identifier: GPL-3.0-or-later
// Decides the tray message for documents that a refresh found unread: after
// start-up each newly arrived document is named ("New document: plan.doc",
// "New document from bob: plan.doc" when the sender is known in time) or
// counted when several came at once; the documents already waiting when
// the box is first read get one summary and no notice of their own.
#pragma once

#include <QCoreApplication>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "lists/ListItems.h"

class NewDocumentNotice {
    Q_DECLARE_TR_FUNCTIONS(NewDocumentNotice)

public:
    // Call after every refresh. fBoxRead says whether a refresh has read the
    // box yet; until then the list says nothing and is not remembered.
    // Returns the message to show, or "" when there is nothing to tell.
    // Documents named in pListedHere were put there by this client itself:
    // they are not news; each is taken out of it once seen unread.
    // senderOf gives the sender of one newly arrived document when known
    // ("" when not): the notice then names it.
    std::string AfterRefresh(const parvane::ListItems& lvDocs, bool fBoxRead,
                             std::unordered_set<std::string>* pListedHere = nullptr,
                             const std::function<std::string(const std::string&)>& senderOf = {});

    // The documents the last message is about, in list order ("" message:
    // none).
    const std::vector<std::string>& Arrived() const { return m_arrived; }

private:
    bool m_fStarted = false;
    std::vector<std::string> m_arrived;
    std::set<std::string> m_unread;  // keys unread after the last refresh
};
