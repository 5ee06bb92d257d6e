// SPDX-License-Identifier: GPL-3.0-or-later
#include "NewDocumentNotice.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "lists/DocDetails.h"

std::vector<std::string> NewDocumentNotice::ArrivedByWalk(
    const parvane::ListItems& lvDocs, std::unordered_set<std::string>* pListedHere) {
    std::unordered_set<std::string> unread;
    // Room for as many again: the refreshes after add to it one by one.
    unread.reserve(2 * static_cast<std::size_t>(lvDocs.CountWithIcon(parvane::kIconNew)) + 64);
    std::vector<std::string> arrived;  // in list order, so one name is stable
    // An empty set is not asked (at start-up both are): a lookup hashes
    // the name even then.
    const bool fAnyHere = pListedHere && !pListedHere->empty();
    const bool fAnyUnread = !m_unread.empty();
    for (int i = 1; i <= lvDocs.Count(); ++i) {
        const parvane::ListItem* pItem = lvDocs.Item(i);
        if (pItem->Icon != parvane::kIconNew) continue;
        unread.insert(pItem->Key);
        const bool fOurs = fAnyHere && pListedHere->erase(pItem->Key) > 0;
        // A document opened and then sent again counts as arrived anew.
        if (!(fAnyUnread && m_unread.contains(pItem->Key)) && !fOurs) arrived.push_back(pItem->Key);
    }
    m_unread = std::move(unread);
    return arrived;
}

std::vector<std::string> NewDocumentNotice::ArrivedByChanges(
    const parvane::ListItems& lvDocs, const parvane::ListChanges& changes,
    std::unordered_set<std::string>* pListedHere) {
    // Nothing else changed since the last call, so an item unread now and
    // not then is one this refresh appended unread or sent anew.
    for (const std::string& strKey : changes.removed) m_unread.erase(strKey);
    for (const std::string& strKey : changes.opened) m_unread.erase(strKey);
    // In list order: the appended ones come after every item sent anew,
    // as the reconciliation appended them. Positions only to order several
    // sent anew (the first lookup of one after a removal renumbers).
    std::vector<std::pair<int, const std::string*>> renewed;  // position, key
    for (const std::string& strKey : changes.renewed) {
        const parvane::ListItem* pItem = lvDocs.Item(strKey);
        if (!pItem || pItem->Icon != parvane::kIconNew || !m_unread.insert(strKey).second) continue;
        int iPos = 0;
        if (changes.renewed.size() > 1) lvDocs.Item(strKey, &iPos);
        renewed.emplace_back(iPos, &pItem->Key);
    }
    std::sort(renewed.begin(), renewed.end());
    std::vector<const std::string*> fresh;
    for (const auto& [iPos, pKey] : renewed) fresh.push_back(pKey);
    for (const std::string& strKey : changes.added) {
        const parvane::ListItem* pItem = lvDocs.Item(strKey);
        if (pItem && pItem->Icon == parvane::kIconNew && m_unread.insert(strKey).second)
            fresh.push_back(&pItem->Key);
    }
    std::vector<std::string> arrived;
    for (const std::string* pKey : fresh) {
        const bool fOurs = pListedHere && pListedHere->erase(*pKey) > 0;
        if (!fOurs) arrived.push_back(*pKey);
    }
    // The walk takes every unread item out of pListedHere, not only the
    // fresh ones; the same, by the (few) names in it.
    if (pListedHere) {
        for (auto it = pListedHere->begin(); it != pListedHere->end();) {
            const parvane::ListItem* pItem = lvDocs.Item(*it);
            if (pItem && pItem->Icon == parvane::kIconNew)
                it = pListedHere->erase(it);
            else
                ++it;
        }
    }
    return arrived;
}

std::string NewDocumentNotice::AfterRefresh(
    const parvane::ListItems& lvDocs, bool fBoxRead, std::unordered_set<std::string>* pListedHere,
    const std::function<std::string(const std::string&)>& senderOf,
    const parvane::ListChanges* pChanges) {
    m_arrived.clear();
    if (!fBoxRead) return "";

    std::vector<std::string> arrived;
    if (m_fStarted && m_iVersion == lvDocs.Version()) {
        // The list is as the last call saw it: nothing arrived, and the
        // unread ones were all taken out of pListedHere then, save names
        // put there since.
        if (pListedHere && !pListedHere->empty())
            arrived = ArrivedByChanges(lvDocs, {}, pListedHere);
    } else if (m_fStarted && pChanges && !pChanges->fFromEmpty &&
               m_iVersion == pChanges->iVersionBefore &&
               lvDocs.Version() == pChanges->iVersionAfter) {
        arrived = ArrivedByChanges(lvDocs, *pChanges, pListedHere);
    } else {
        arrived = ArrivedByWalk(lvDocs, pListedHere);
    }
    m_iVersion = lvDocs.Version();

    const bool fStartUp = !m_fStarted;
    m_fStarted = true;
    if (arrived.empty()) return "";
    // Taken, not copied: at start-up they may be every unread document.
    m_arrived = std::move(arrived);
    if (fStartUp) {
        if (m_arrived.size() == 1)
            return tr("Unread document: %1")
                .arg(QString::fromStdString(m_arrived.front()))
                .toStdString();
        return tr("%n unread documents", nullptr, static_cast<int>(m_arrived.size())).toStdString();
    }
    if (m_arrived.size() == 1) {
        // Its own copy: asking for the sender may run a refresh meanwhile.
        const std::string strName = m_arrived.front();
        constexpr std::size_t kSenderChars = 40;
        const std::string strSender =
            senderOf ? parvane::ShownValue(senderOf(strName), kSenderChars) : "";
        if (!strSender.empty())
            return tr("New document from %1: %2")
                .arg(QString::fromStdString(strSender), QString::fromStdString(strName))
                .toStdString();
        return tr("New document: %1").arg(QString::fromStdString(strName)).toStdString();
    }
    return tr("%n new documents", nullptr, static_cast<int>(m_arrived.size())).toStdString();
}
