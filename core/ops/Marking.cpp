// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/Marking.h"

#include <memory>
#include <unordered_set>

#include "Inbox.h"
#include "OperationGuard.h"
#include "Translation.h"
#include "box/BoxFile.h"
#include "lists/ListItems.h"

namespace parvane {

namespace {

const char* Mark(bool fNew) { return fNew ? "yes" : "no"; }

// The names of the list that the file does not list, in the order given.
std::vector<std::string> Missing(const XmlElement& documents,
                                 const std::vector<std::string>& names) {
    std::unordered_set<std::string> listed;
    for (const XmlElement& entry : documents.SelectNodes("document")) listed.insert(entry.Text());
    std::vector<std::string> missing;
    for (const std::string& strName : names)
        if (!listed.contains(strName)) missing.push_back(strName);
    return missing;
}

std::string NoneListed(const std::vector<std::string>& names) {
    return names.size() == 1 ? Tr("'%1' is no longer in your box.", {names.front()})
                             : Tr("None of these documents is in your box any longer.");
}

}  // namespace

ManyResult MarkInMyBox(Inbox& inbox, const std::vector<std::string>& names, bool fNew) {
    OperationGuard guard(inbox);
    auto missing = std::make_shared<std::vector<std::string>>();
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    BoxChange change;
    // Decided on the file as read: another client may have moved some away.
    change.apply = [names, wanted, missing, fNew](XmlElement& documents, std::string& strWhy,
                                                  XmlTextEdits&) {
        *missing = Missing(documents, names);
        if (missing->size() == names.size()) {
            strWhy = NoneListed(names);
            return ChangeVerdict::Refuse;
        }
        bool fChanged = false;
        for (XmlElement& entry : documents.SelectNodes("document")) {
            if (!wanted.contains(entry.Text()) || entry.GetAttribute("new") == Mark(fNew)) continue;
            entry.SetAttribute("new", Mark(fNew));
            fChanged = true;
        }
        return fChanged ? ChangeVerdict::Write : ChangeVerdict::Nothing;
    };
    change.holds = [wanted, fNew](const XmlElement& documents) {
        for (const XmlElement& entry : documents.SelectNodes("document"))
            if (wanted.contains(entry.Text()) && entry.GetAttribute("new") != Mark(fNew))
                return false;
        return true;
    };
    ManyResult result;
    result.update = BoxFileStore(inbox).Update(inbox.strMyBox(), change);
    result.notListed = *missing;
    if (result.update) {
        // Shown at once; the refresh after it reads the file again anyway.
        for (const std::string& strName : names)
            if (ListItem* pItem = inbox.lvDocs().Item(strName))
                inbox.lvDocs().SetIcon(pItem, fNew ? kIconNew : kIconOpened);
    }
    return result;
}

ManyResult RemoveManyFromMyBox(Inbox& inbox, const std::vector<std::string>& names) {
    OperationGuard guard(inbox);
    auto missing = std::make_shared<std::vector<std::string>>();
    BoxChange change;
    change.apply = [names, missing](XmlElement& documents, std::string& strWhy,
                                    XmlTextEdits& edits) {
        *missing = Missing(documents, names);
        if (missing->size() == names.size()) {
            strWhy = NoneListed(names);
            return ChangeVerdict::Refuse;
        }
        for (const std::string& strName : names)
            ApplyStatus(documents, strName, true, false, &edits);
        return ChangeVerdict::Write;
    };
    change.holds = [names](const XmlElement& documents) {
        for (const std::string& strName : names)
            if (ListsDocument(documents, strName)) return false;
        return true;
    };
    ManyResult result;
    result.update = BoxFileStore(inbox).Update(inbox.strMyBox(), change);
    result.notListed = *missing;
    return result;
}

}  // namespace parvane
