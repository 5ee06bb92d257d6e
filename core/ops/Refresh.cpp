// SPDX-License-Identifier: GPL-3.0-or-later
#include <exception>

#include "Inbox.h"
#include "Translation.h"
#include "box/Reconcile.h"
#include "net/TransferFailure.h"

namespace parvane {

RefreshResult Inbox::RefreshBox(const std::string& strPath) {
    RefreshResult result;
    // A login dialog already open (this refresh's own, or an operation's)
    // is not joined by a second one.
    if (m_activity.IsRefreshing() || fLoginShowing) {
        return result;
    }
    // Ended on every way out, a throw included, so that later ticks refresh.
    Activity::Scope refreshing(m_activity, Activity::Kind::Refresh);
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
        if (auto it = m_lastBoxETag.find(strPath); it != m_lastBoxETag.end()) {
            options.strIfNoneMatch = it->second;
        }
        // After a cancelled login the refresh waits until the user asks.
        options.fMayAskLogin = !fLoginDeclined;
        HttpResponse response = FetchDocument(strPath, options);
        result.iStatus = response.iStatus;
        if (response.AnsweredWith(304) && !options.strIfNoneMatch.empty()) {
            result.status = RefreshStatus::Unchanged;
            return result;
        }
        if (!response.IsOK()) {
            // Every failure: nothing changes.
            const ReadFault failure = ClassifyReadFault(response);
            if (failure == ReadFault::HttpStatus && response.iStatus == 401 && fLoginDeclined) {
                return fail(ReadFault::LoginDeclined, Tr("the server asks for a login"));
            }
            return fail(failure, DescribeTransferFailure(response));
        }
        // Remembered only once the answer has been dealt with, so that a
        // refresh that broke off reads the whole file again next time.
        auto remember = [&] {
            if (response.strETag.empty()) {
                m_lastBoxETag.erase(strPath);
            } else {
                m_lastBoxETag[strPath] = response.strETag;
            }
        };
        if (response.strBody.empty()) {
            remember();
            return fail(ReadFault::NotABoxFile, Tr("the box file is empty"));
        }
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
        if (!FillBoxList(root, true) || !FillDocList(root, true, &result.docChanges)) {
            // The text went into the reading parse: the whole parse reads
            // the file again.
            if (response.strBody.empty()) response = FetchDocument(strPath);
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
            FillBoxList(xmlBox.DocumentElement());
            FillDocList(xmlBox.DocumentElement(), false, &result.docChanges);
        }
        NotifyUnread(UnreadDocs());
        ShowBoxTitle();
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

bool Inbox::FillBoxList(const XmlElement& root, bool fPlainOnly) {
    return ReconcileEntries(m_lvBoxes, root, "box_list", "boxname", false, fPlainOnly);
}

bool Inbox::FillDocList(const XmlElement& root, bool fPlainOnly, ListChanges* pChanges) {
    return ReconcileEntries(m_lvDocs, root, "documents", "document", true, fPlainOnly, pChanges);
}

bool Inbox::UnreadDocs() const {
    const int n = m_lvDocs.Count();
    for (int iPos = 1; iPos <= n; ++iPos) {
        if (m_lvDocs.Item(iPos)->Icon == kIconNew) {
            return true;
        }
    }
    return false;
}

int Inbox::UnreadDocCount() const {
    int iNew = 0;
    const int n = m_lvDocs.Count();
    for (int iPos = 1; iPos <= n; ++iPos)
        if (m_lvDocs.Item(iPos)->Icon == kIconNew) ++iNew;
    return iNew;
}

void Inbox::NotifyUnread(bool fAreUnread) {
    WindowFace& face = m_desktop.face;
    if (fAreUnread) {
        if (face.Icon() != WindowIcon::FullFolder) {
            face.SetIcon(WindowIcon::FullFolder);
            face.Beep();
        }
    } else if (face.Icon() != WindowIcon::EmptyFolder) {
        face.SetIcon(WindowIcon::EmptyFolder);
    }
}

void Inbox::ShowBoxTitle() {
    m_strTitle = "Parvane - " + m_strMyBox;
    m_desktop.face.SetCaption(m_strTitle);
}

}  // namespace parvane
