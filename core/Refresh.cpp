#include "Inbox.h"
#include "Reconcile.h"

namespace parvane {

namespace {

// Clears the refresh flag on every way out of RefreshBox, a throw included,
// so that later timer ticks still refresh.
class RefreshingGuard {
public:
    explicit RefreshingGuard(bool& fRefreshing) : m_fRefreshing(fRefreshing) { m_fRefreshing = true; }
    ~RefreshingGuard() { m_fRefreshing = false; }
    RefreshingGuard(const RefreshingGuard&) = delete;
    RefreshingGuard& operator=(const RefreshingGuard&) = delete;

private:
    bool& m_fRefreshing;
};

}  // namespace

void Inbox::RefreshBox(const std::string& strPath) {
    if (fRefreshing) {
        return;
    }
    RefreshingGuard guard(fRefreshing);

    try {
        // An idle poll costs a 304 and nothing else: the server is asked
        // only for a box file that changed since the last one read.
        FetchOptions options;
        if (auto it = m_lastBoxETag.find(strPath); it != m_lastBoxETag.end()) {
            options.strIfNoneMatch = it->second;
        }
        HttpResponse response = FetchDocument(strPath, kTypeText, options);
        if (!response.IsOK()) {
            return;  // 304 and every failure: nothing changes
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
            return;
        }
        // Read without the white space between elements, which a large box
        // file holds as many nodes as entries. An entry with markup inside
        // needs all of it for its text: then the file is parsed whole.
        XmlDocument xmlBox;
        if (!xmlBox.LoadXMLInPlace(response.strBody) || !xmlBox.Parsed()) {
            remember();
            return;
        }
        if (!FillBoxList(xmlBox.DocumentElement(), true) || !FillDocList(xmlBox.DocumentElement(), true)) {
            // The text went into the reading parse: the whole parse reads
            // the file again.
            if (response.strBody.empty()) response = FetchDocument(strPath, kTypeText);
            if (!response.IsOK() || !xmlBox.LoadXML(response.strBody)) {
                remember();
                return;
            }
            FillBoxList(xmlBox.DocumentElement());
            FillDocList(xmlBox.DocumentElement());
        }
        NotifyUnread(UnreadDocs());
        ShowBoxTitle();
        remember();
    } catch (...) {
        // Nothing to tell the user on a poll; the next tick reads the whole
        // file again, since its tag was not remembered.
    }
}

bool Inbox::FillBoxList(const XmlElement& root, bool fPlainOnly) {
    return ReconcileEntries(lvBoxes, root, "box_list", "boxname", false, fPlainOnly);
}

bool Inbox::FillDocList(const XmlElement& root, bool fPlainOnly) {
    return ReconcileEntries(lvDocs, root, "documents", "document", true, fPlainOnly);
}

bool Inbox::UnreadDocs() const {
    const int n = lvDocs.Count();
    for (int iPos = 1; iPos <= n; ++iPos) {
        if (lvDocs.Item(iPos)->Icon == 2) {
            return true;
        }
    }
    return false;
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
    strTitle = "Parvane - " + strMyBox;
    m_desktop.face.SetCaption(strTitle);
}

}  // namespace parvane
