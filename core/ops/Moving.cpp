// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/Moving.h"

#include "Inbox.h"
#include "OperationGuard.h"
#include "Translation.h"
#include "Utils.h"
#include "box/BoxFileStore.h"
#include "net/TransferFailure.h"

namespace parvane {

UpdateResult MoveDocumentTo(Inbox& inbox, const std::string& strDocName,
                            const std::string& strTargetBox, std::string* pstrUntold) {
    OperationGuard guard(inbox);
    BoxFileStore store(inbox);
    // From the own box file as the refresh before the move read it, where
    // one was kept for this (the command line's): asked again with its tag.
    if (std::optional<KnownBoxFile> read = inbox.TakeOwnBoxRead())
        store.StartFrom(std::move(*read));
    auto tell = [&](const std::string& strMessage) {
        if (pstrUntold)
            *pstrUntold = Sentence(strMessage);
        else
            inbox.Desktop().prompts.MsgBox(Sentence(strMessage), kMsgTitle);
    };
    // Each message in two whole sentences, with and without the reason.
    auto why = [](const UpdateResult& result) { return Reason(result.strWhy); };
    // What the own box file lists now decides, not the list on the screen,
    // which may be a refresh behind (another client may have moved it).
    const std::string strGone = Tr(
        "'%1' is no longer in your box (it was moved or taken out meanwhile), so nothing was moved",
        {strDocName});
    if (const std::string strProblem = BoxNameProblem(strTargetBox); !strProblem.empty()) {
        tell(Tr("'%1' was not moved: %2", {strDocName, strProblem}));
        UpdateResult refused;
        refused.strWhy = Sentence(strProblem);
        return refused;
    }
    if (strTargetBox == inbox.strMyBox()) {
        // Onto the own box's own entry: listed again as new, in one update.
        UpdateResult result =
            store.Update(inbox.strMyBox(), changes::StatusOfListed(strDocName, true, strGone));
        if (result) inbox.docsListedHere().insert(strDocName);  // the user's own doing: no news
        if (result.outcome == UpdateOutcome::Refused) {
            tell(strGone);
        } else if (result.outcome == UpdateOutcome::Unknown) {
            tell(result.strWhy.empty()
                     ? Tr("Whether '%1' was listed again as new in your box could not be confirmed",
                          {strDocName})
                     : Tr("Whether '%1' was listed again as new in your box could not be "
                          "confirmed: %2",
                          {strDocName, why(result)}));
        } else if (!result) {
            tell(result.strWhy.empty()
                     ? Tr("'%1' could not be listed again in your box", {strDocName})
                     : Tr("'%1' could not be listed again in your box: %2",
                          {strDocName, why(result)}));
        }
        return result;
    }
    UpdateResult listedHere =
        store.Update(inbox.strMyBox(), changes::RequireListed(strDocName, strGone));
    if (listedHere.outcome == UpdateOutcome::Refused) {
        tell(strGone);
        return listedHere;
    }
    if (!listedHere) {
        tell(listedHere.strWhy.empty()
                 ? Tr("'%1' was not moved", {strDocName})
                 : Tr("'%1' was not moved: %2", {strDocName, why(listedHere)}));
        return listedHere;
    }
    // The target first: a failure must never leave the document in no box.
    UpdateResult listed = store.Update(strTargetBox, changes::Status(strDocName, false, true));
    if (listed.outcome == UpdateOutcome::Unknown) {
        tell(listed.strWhy.empty()
                 ? Tr("Whether '%1' is now listed in the box '%2' could not be confirmed. It "
                      "stays in your box as well",
                      {strDocName, strTargetBox})
                 : Tr("Whether '%1' is now listed in the box '%2' could not be confirmed: %3. It "
                      "stays in your box as well",
                      {strDocName, strTargetBox, why(listed)}));
        return listed;
    }
    if (!listed) {
        tell(listed.strWhy.empty()
                 ? Tr("'%1' could not be moved to the box '%2'. It stays in your box",
                      {strDocName, strTargetBox})
                 : Tr("'%1' could not be moved to the box '%2': %3. It stays in your box",
                      {strDocName, strTargetBox, why(listed)}));
        return listed;
    }
    UpdateResult removed = store.Update(inbox.strMyBox(), changes::Remove(strDocName));
    if (removed.outcome == UpdateOutcome::Unknown) {
        tell(removed.strWhy.empty()
                 ? Tr("'%1' was listed in the box '%2', but whether it was taken out of your box "
                      "could not be confirmed",
                      {strDocName, strTargetBox})
                 : Tr("'%1' was listed in the box '%2', but whether it was taken out of your box "
                      "could not be confirmed: %3",
                      {strDocName, strTargetBox, why(removed)}));
    } else if (!removed) {
        tell(removed.strWhy.empty()
                 ? Tr("'%1' was listed in the box '%2' but could not be taken out of your box",
                      {strDocName, strTargetBox})
                 : Tr("'%1' was listed in the box '%2' but could not be taken out of your box: %3",
                      {strDocName, strTargetBox, why(removed)}));
    }
    return removed;
}

}  // namespace parvane
