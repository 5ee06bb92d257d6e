// SPDX-License-Identifier: GPL-3.0-or-later
#include "NewDocumentNotice.h"

#include <vector>

#include "lists/DocDetails.h"

std::string NewDocumentNotice::AfterRefresh(
    const parvane::ListItems& lvDocs, bool fBoxRead, std::unordered_set<std::string>* pListedHere,
    const std::function<std::string(const std::string&)>& senderOf) {
    m_arrived.clear();
    if (!fBoxRead) return "";

    std::set<std::string> unread;
    std::vector<std::string> arrived;  // in list order, so one name is stable
    for (int i = 1; i <= lvDocs.Count(); ++i) {
        const parvane::ListItem* pItem = lvDocs.Item(i);
        if (pItem->Icon != parvane::kIconNew) continue;
        unread.insert(pItem->Key);
        const bool fOurs = pListedHere && pListedHere->erase(pItem->Key) > 0;
        // A document opened and then sent again counts as arrived anew.
        if (!m_unread.contains(pItem->Key) && !fOurs) arrived.push_back(pItem->Key);
    }
    m_unread = std::move(unread);

    const bool fStartUp = !m_fStarted;
    m_fStarted = true;
    if (arrived.empty()) return "";
    m_arrived = arrived;
    if (fStartUp) {
        if (arrived.size() == 1)
            return tr("Unread document: %1")
                .arg(QString::fromStdString(arrived.front()))
                .toStdString();
        return tr("%n unread documents", nullptr, static_cast<int>(arrived.size())).toStdString();
    }
    if (arrived.size() == 1) {
        constexpr std::size_t kSenderChars = 40;
        const std::string strSender =
            senderOf ? parvane::ShownValue(senderOf(arrived.front()), kSenderChars) : "";
        if (!strSender.empty())
            return tr("New document from %1: %2")
                .arg(QString::fromStdString(strSender), QString::fromStdString(arrived.front()))
                .toStdString();
        return tr("New document: %1").arg(QString::fromStdString(arrived.front())).toStdString();
    }
    return tr("%n new documents", nullptr, static_cast<int>(arrived.size())).toStdString();
}
