// SPDX-License-Identifier: GPL-3.0-or-later
// The commands about one document's details and taking it out of the box.
#include <cstdio>

#include "CliCommands.h"
#include "CliPrompts.h"
#include "OutputText.h"
#include "StandardOutput.h"
#include "Translation.h"
#include "ops/Removing.h"

namespace parvane::cli {

void CliCommands::ReadDetails(DocDetailsCache& cache) {
    // One document at a time on the one transfer object: all of them, as
    // the listing shows all.
    const ListChanges all = AllAdded(m_inbox.lvDocs());
    cache.AfterRefresh(all);
    while (cache.FetchNext(all.added)) {
    }
}

int CliCommands::Info(const std::string& strName) {
    if (!Refresh()) return kExitFailure;
    if (!m_inbox.lvDocs().Item(strName)) {
        PrintError(NoSuchDocument(strName));
        return kExitUsage;
    }
    DocDetailsCache cache(m_inbox, m_inbox.lvDocs());
    cache.AfterRefresh(AllAdded(m_inbox.lvDocs()));
    const DocDetails* pDetails = cache.FetchNow(strName);
    const DocDetails doc = pDetails ? *pDetails : DocDetails{};
    std::string strOut;
    auto line = [&](const char* szField, const std::string& strValue) {
        strOut += std::string(szField) + ":\t" + PrintableText(strValue) + "\n";
    };
    line("name", strName);
    line("from", doc.strSender);
    line("owner", doc.strOwner);
    line("description", doc.strDescription);
    line("size", doc.iSize >= 0 ? std::to_string(doc.iSize) : std::string());
    line("received", FormatTimeUtc(doc.iReceived));
    line("path", m_inbox.GetFullDocPath(strName));
    PrintOut(strOut);
    return kExitOK;
}

int CliCommands::Remove(const std::string& strName) {
    if (!Refresh()) return kExitFailure;
    if (!m_inbox.lvDocs().Item(strName)) {
        PrintError(NoSuchDocument(strName));
        return kExitUsage;
    }
    const UpdateResult result = RemoveFromMyBox(m_inbox, strName);
    if (!result.fDone) {
        PrintError(Tr("cannot remove '%1' from the box %2: %3",
                      {PrintableText(strName), m_inbox.strMyBox(), PrintableText(result.strWhy)}));
        return kExitFailure;
    }
    return kExitOK;
}

}  // namespace parvane::cli
