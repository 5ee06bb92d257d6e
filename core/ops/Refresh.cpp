// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/Refresh.h"

#include <exception>

#include "Inbox.h"
#include "Translation.h"
#include "box/Reconcile.h"
#include "net/TransferFailure.h"

namespace parvane {

namespace {

// Reconcile lvBoxes and lvDocs with the root's "box_list/boxname" and
// "documents/document" entries. With fPlainOnly, an entry holding markup
// leaves the list as it was and gives false.
bool FillBoxList(Inbox& inbox, const XmlElement& root, bool fPlainOnly) {
    return ReconcileEntries(inbox.lvBoxes(), root, "box_list", "boxname", false, fPlainOnly);
}

bool FillDocList(Inbox& inbox, const XmlElement& root, bool fPlainOnly, ListChanges* pChanges) {
    return ReconcileEntries(inbox.lvDocs(), root, "documents", "document", true, fPlainOnly,
                            pChanges);
}

}  // namespace

RefreshResult BoxRefresh::Run(Inbox& inbox, const std::string& strPath) {
    RefreshResult result;
    // A login dialog already open (this refresh's own, or an operation's)
    // is not joined by a second one.
    if (inbox.activity().IsRefreshing() || inbox.IsLoginShowing()) {
        return result;
    }
    // Ended on every way out, a throw included, so that later ticks refresh.
    Activity::Scope refreshing(inbox.activity(), Activity::Kind::Refresh);
    auto fail = [&](ReadFault failure, const std::string& strWhy) {
        result.status = RefreshStatus::Failed;
        result.failure = failure;
        result.strWhy = strWhy;
        return result;
    };

    try {
        // An idle poll costs a 304 and nothing else: the server is asked
        // only for a box file that changed since the last one read.
        FetchOptions options;
        if (auto it = m_lastTags.find(strPath); it != m_lastTags.end()) {
            options.strIfNoneMatch = it->second;
        }
        // After a cancelled login the refresh waits until the user asks.
        options.fMayAskLogin = !inbox.IsLoginDeclined();
        HttpResponse response = inbox.FetchDocument(strPath, options);
        result.iStatus = response.iStatus;
        if (response.AnsweredWith(304) && !options.strIfNoneMatch.empty()) {
            result.status = RefreshStatus::Unchanged;
            return result;
        }
        if (!response.IsOK()) {
            // Every failure: nothing changes.
            const ReadFault failure = ClassifyReadFault(response);
            if (failure == ReadFault::HttpStatus && response.iStatus == 401 &&
                inbox.IsLoginDeclined()) {
                return fail(ReadFault::LoginDeclined, Tr("the server asks for a login"));
            }
            return fail(failure, DescribeTransferFailure(response));
        }
        // Remembered only once the answer has been dealt with, so that a
        // refresh that broke off reads the whole file again next time.
        auto remember = [&] {
            if (response.strETag.empty()) {
                m_lastTags.erase(strPath);
            } else {
                m_lastTags[strPath] = response.strETag;
            }
        };
        if (response.strBody.empty()) {
            remember();
            return fail(ReadFault::NotABoxFile, Tr("the box file is empty"));
        }
        // The text as read, before the parse below takes it apart.
        std::string strKeptText;
        bool fKeep =
            m_fKeepOwnBoxRead && strPath == inbox.strMyBoxPath() && !response.strETag.empty();
        if (fKeep) strKeptText = response.strBody;
        // Read without the white space between elements, which a large box
        // file holds as many nodes as entries. An entry with markup inside
        // needs all of it for its text: then the file is parsed whole.
        XmlDocument xmlBox;
        if (!xmlBox.LoadXMLInPlace(response.strBody) || !xmlBox.Parsed()) {
            remember();
            return fail(ReadFault::NotABoxFile, Tr("the box file is not well-formed XML"));
        }
        XmlElement root = xmlBox.DocumentElement();
        // A page that parses but lists neither boxes nor documents (a web
        // server's own "It works!" page, say) is not this box emptied.
        if (!root.SelectSingleNode("box_list") && !root.SelectSingleNode("documents")) {
            remember();
            return fail(
                ReadFault::NotABoxFile,
                Tr("the answer is not a box file: it holds neither box_list nor documents"));
        }
        if (!FillBoxList(inbox, root, true) ||
            !FillDocList(inbox, root, true, &result.docChanges)) {
            // The text went into the reading parse: the whole parse reads
            // the file again (and what was kept may not be what it reads).
            fKeep = false;
            if (response.strBody.empty()) response = inbox.FetchDocument(strPath);
            if (!response.IsOK() || !xmlBox.LoadXML(response.strBody)) {
                remember();
                return fail(ReadFault::NotABoxFile, Tr("the box file is not well-formed XML"));
            }
            root = xmlBox.DocumentElement();
            if (!root.SelectSingleNode("box_list") && !root.SelectSingleNode("documents")) {
                remember();
                return fail(
                    ReadFault::NotABoxFile,
                    Tr("the answer is not a box file: it holds neither box_list nor documents"));
            }
            FillBoxList(inbox, xmlBox.DocumentElement(), false);
            FillDocList(inbox, xmlBox.DocumentElement(), false, &result.docChanges);
        }
        if (fKeep) {
            // Its parse is made by the change that takes it, if one does.
            HttpResponse headers = response;
            headers.strBody.clear();
            m_ownBoxRead = KnownBoxFile{inbox.strMyBox(), std::move(headers), XmlDocument(),
                                        std::move(strKeptText)};
        }
        inbox.NotifyUnread(inbox.UnreadDocs());
        inbox.ShowBoxTitle();
        remember();
        result.status = RefreshStatus::Changed;
        return result;
    } catch (const std::exception& e) {
        // Nothing to tell the user on a poll; the next tick reads the whole
        // file again, since its tag was not remembered.
        return fail(ReadFault::NotABoxFile, Tr("the box file could not be read: %1", {e.what()}));
    } catch (...) {
        return fail(ReadFault::NotABoxFile, Tr("the box file could not be read"));
    }
}

}  // namespace parvane
