// SPDX-License-Identifier: GPL-3.0-or-later
// Decides the tray message for documents that a refresh found unread: after
// start-up each newly arrived document is named ("New document: plan.doc",
// "New document from bob: plan.doc" when the sender is known in time) or
// counted when several came at once; the documents already waiting when
// the box is first read get one summary and no notice of their own.
#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <functional>
#include <optional>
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
    // ("" when not): the notice then names it. pChanges, when given, is what
    // this refresh changed in the list: when those were the only changes
    // since the last call, only they are looked at, not the whole list.
    std::string AfterRefresh(const parvane::ListItems& lvDocs, bool fBoxRead,
                             std::unordered_set<std::string>* pListedHere = nullptr,
                             const std::function<std::string(const std::string&)>& senderOf = {},
                             const parvane::ListChanges* pChanges = nullptr);

    // The documents the last message is about, in list order ("" message:
    // none).
    const std::vector<std::string>& Arrived() const { return m_arrived; }

private:
    // The documents unread now that were not at the last call, in list
    // order, from the whole list or from pChanges alone when they suffice.
    std::vector<std::string> ArrivedByWalk(const parvane::ListItems& lvDocs,
                                           std::unordered_set<std::string>* pListedHere);
    std::vector<std::string> ArrivedByChanges(const parvane::ListItems& lvDocs,
                                              const parvane::ListChanges& changes,
                                              std::unordered_set<std::string>* pListedHere);

    bool m_fStarted = false;
    std::vector<std::string> m_arrived;
    std::unordered_set<std::string> m_unread;  // keys unread after the last call
    // The list's version m_unread was taken at; none before the first.
    std::optional<std::uint64_t> m_iVersion;
};
