// SPDX-License-Identifier: GPL-3.0-or-later
// The inbox: the state of one client and every operation on the boxes and
// documents of its server. The main window owns one and offers its
// operations; the command-line companion drives the same class.
//
// It is the session the box-file store, its lock and the details cache work
// through (box/BoxSession.h); they see nothing else of it.
//
// The methods are implemented in files named for their responsibility:
// InboxConfig.cpp (configuration and server paths), InboxTransfer.cpp (reads
// and writes with the login prompt), Inbox.cpp (the lists' unread state and
// the title), InboxOperations.cpp (each operation a call on its unit in ops/:
// Refresh, Sending, Opening, Moving, and UpdateDocStatus on the box-file
// store), and ops/DragDrop.cpp (the drop decisions).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Activity.h"
#include "Desktop.h"
#include "Translation.h"
#include "box/BoxFileStore.h"
#include "box/BoxSession.h"
#include "config/ConfigLocation.h"
#include "config/CredentialStore.h"
#include "config/ServerPaths.h"
#include "lists/ListItems.h"
#include "lists/RefreshResult.h"
#include "net/Inet.h"
#include "ops/Refresh.h"
#include "xml/Xml.h"

namespace parvane {

// GET data types.
constexpr int kTypeText = 0;
constexpr int kTypeBytes = 1;

// Whether a document lies in the server's documents folder.
enum class DocPresence { Absent, Present, Failed };

// The values a configuration file gives.
struct InboxSettings {
    std::string strServerRoot = {};  // "server_root"
    std::string strBoxName = {};     // "boxname"
    std::string strS3Region =
        {};  // "s3_region": the root is an object store's bucket; empty for a web server
};

// The title until a refresh has read the box (shown translated).
constexpr const char* kStartTitle = TrNoop("Parvane Application");

// What LoadConfig found.
enum class ConfigStatus {
    Loaded,     // both values there
    Missing,    // no configuration file
    Malformed,  // a file that is not well-formed XML
    Lacking,    // a file without server_root or boxname (or with an empty one)
};

// The configuration message for a status other than Loaded, as LoadConfig
// shows it.
std::string ConfigMessage(ConfigStatus status, bool fHasServerRoot, bool fHasBoxName);

enum class SendStatus { Sent, Abandoned, Failed };
struct SendResult {
    SendStatus status = SendStatus::Failed;
    std::string strName;      // the name the document was (or was to be) stored under
    std::string strWhy;       // why it did not go, for the user
    bool fNameInUse = false;  // abandoned at the name prompt while the name was taken
    // Failed: stored, but whether the box lists it could not be confirmed;
    // the document was left where it is.
    bool fUnconfirmed = false;
};

enum class OpenStatus {
    Opened,
    NothingSelected,
    Busy,
    BadName,
    DownloadFailed,
    CacheFailed,
    LaunchFailed
};
struct OpenResult {
    OpenStatus status = OpenStatus::NothingSelected;
    std::string strWhy;
    bool fMarkedRead = false;
    std::string strKeptAs;  // a changed cache copy set aside there before the download replaced it
};

// Drop effects, with the values the drag-and-drop code of the lists reports.
enum DropEffect { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2 };

// What the drop targets need of a drag: whether it holds a list of local
// files and, if so, their full paths in list order.
struct DragData {
    bool fHasFiles = false;
    std::vector<std::string> files;
};

// Downloads in progress write to ".parvane-download-*" in the cache folder;
// one that a killed client left is removed at the next start. A download
// moves bytes at least every stall time: one untouched this long is no
// other client's running download.
constexpr std::chrono::minutes kStaleDownloadAge{10};
void RemoveStaleDownloads(const std::string& strCacheFolder);

class Inbox : public BoxSession {
public:
    // strAppPath is the folder of the executable: the configuration and the
    // cache folder lie beside it when a configuration is there (see
    // ConfigLocation.h).
    Inbox(DesktopServices desktop, std::string strAppPath);
    ~Inbox() override;
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    // --- Configuration and server paths (InboxConfig.cpp)
    // Decides where the configuration and the cache lie (unless
    // UseConfigLocation did), makes the cache folder and reads
    // "ParvaneConfig.xml"; tells the user when either fails and goes on.
    ConfigStatus LoadConfig();
    // Reads the configuration from a file, without a message.
    bool LoadConfigFrom(const std::string& strConfigFile, std::string* pstrWhy);
    // Reads the configuration file again after it was changed (Settings).
    // Another box or server starts afresh: the lists are emptied, the title
    // is the start's, and another server's login is dropped (it is never
    // sent to the new one). True when the server root or the box changed.
    bool ReloadConfig(std::string* pstrWhy = nullptr);
    // The values to use as if a configuration file gave them (LoadConfigFrom
    // reads them from one): the server root and the own box, from which the
    // server paths follow.
    void UseSettings(const InboxSettings& settings);
    // Makes the cache folder unless it is there (LoadConfig does); the
    // reason for the user when it cannot be made.
    bool MakeCacheFolder(std::string* pstrWhy);
    // The places to use instead of the ones LoadConfig would decide; sets
    // strCachePath (the folder is not made).
    void UseConfigLocation(const ConfigLocation& location);
    const ConfigLocation& Location() const { return m_location; }
    // What the last read found.
    ConfigStatus LastConfigStatus() const { return m_configStatus; }
    std::string GetFullBoxConfigPath(const std::string& strBoxName) const override;
    std::string GetFullDocPath(const std::string& strLocalPath) const override;
    std::string GetFullDocLogPath(const std::string& strLocalPath) const override;

    // --- Transfer (InboxTransfer.cpp)
    // A GET with the login prompt on 401; the body, or "" for every failure.
    std::string GetDocument(const std::string& strPath, int iType);
    // The same login loop, with the whole response for callers that must
    // tell "absent" from "failed".
    HttpResponse FetchDocument(const std::string& strPath,
                               const FetchOptions& options = {}) override;
    bool ServerDocExists(const std::string& strFName);
    // Absent only for a definite answer: 404, or 200 with an empty body.
    DocPresence CheckDocPresence(const std::string& strFName, std::string* pstrWhy = nullptr);
    // A read of a box file under another server root (the set-up's check),
    // with the login prompt: the root is this inbox's own meanwhile, so a
    // login remembered at the prompt is kept for it. The inbox's own root
    // is back when it returns, and so is its login: the login of the own
    // server is never sent to another one.
    HttpResponse FetchBoxOf(const std::string& strServerRoot,
                            const std::string& strBoxName) override;
    // A PUT with the same login loop as a read; the whole response.
    HttpResponse PutDocument(HttpRequest request) override;
    // Any other request (OPTIONS, LOCK, UNLOCK) with the same login loop.
    HttpResponse SendRequest(HttpRequest request) override;
    // Whether a server root offers WebDAV locks, once its answer said so
    // (BoxFileLock asks); nothing before.
    std::optional<bool> LocksOffered(const std::string& strRoot) const override;
    void NoteLocksOffered(const std::string& strRoot, bool fOffered) override {
        m_locksOffered[strRoot] = fOffered;
    }
    // That a server root took a conditional write it should have refused;
    // true the first time for that root, so that it is said once.
    bool NoteIgnoredCondition(const std::string& strRoot) override {
        return m_ignoredConditions.insert(strRoot).second;
    }
    // The user asked for the login (showed the window, or chose to log in):
    // the refresh may ask again after a cancelled prompt.
    void AllowLoginPrompt();

    // --- Remembered logins (InboxTransfer.cpp)
    // The keyring to take logins from and keep them in (none: not used).
    void UseCredentialStore(CredentialStore* pStore) { m_pCredentials = pStore; }
    // Whether the login prompt may offer to remember: a keyring is there.
    bool CanRememberLogin() const;
    // Takes the login kept for the server root, before any prompt; true
    // when there was one. Without it the keyring is asked at the first
    // login challenge instead, before the prompt: a server that asks for
    // no login never makes the program wait for the keyring.
    bool TakeStoredLogin();
    // True after a cancelled login prompt, until the user asks again or a
    // login is confirmed; the refresh does not ask meanwhile.
    bool IsLoginDeclined() const { return fLoginDeclined; }
    // A login dialog is open: no second one joins it.
    bool IsLoginShowing() const { return fLoginShowing; }

    // --- Box files (InboxOperations.cpp)
    UpdateResult UpdateDocStatus(const std::string& strBoxName, const std::string& strDocName,
                                 bool fRemove, bool fNew);

    // --- Refresh (InboxOperations.cpp, ops/Refresh; the unread state: Inbox.cpp)
    RefreshResult RefreshBox(const std::string& strPath);
    // BoxRefresh::KeepOwnBoxRead and TakeOwnBoxRead.
    void KeepOwnBoxRead() { m_refresh.KeepOwnBoxRead(); }
    std::optional<KnownBoxFile> TakeOwnBoxRead() { return m_refresh.TakeOwnBoxRead(); }
    bool UnreadDocs() const;
    // How many documents of the own box are marked new.
    int UnreadDocCount() const;
    void NotifyUnread(bool fAreUnread);
    // "Parvane - " and the own box, once a refresh read it.
    void ShowBoxTitle();

    // --- Sending (InboxOperations.cpp, ops/Sending)
    SendResult CreateDocument(const std::string& strBox, const std::string& strFName);

    // --- Opening (InboxOperations.cpp, ops/Opening)
    // The double-click on lvDocs: opens pSelected, the item of lvDocs the
    // window has selected (nullptr: none).
    OpenResult DocsDblClick(const ListItem* pSelected);
    // Downloads a document into the cache (or to strOutputPath), opens it
    // with its application unless fLaunch is false, and marks it read.
    OpenResult OpenDocument(const std::string& strKey, const std::string& strOutputPath = "",
                            bool fLaunch = true);
    // Downloads a copy of a document to strOutputPath, as opening does (a
    // temporary file beside it that replaces it when complete), without
    // opening it or marking it read. A failure is told the user, or kept in
    // *pstrUntold when given.
    OpenResult SaveCopy(const std::string& strKey, const std::string& strOutputPath,
                        std::string* pstrUntold = nullptr);

    // --- Drag and drop (ops/DragDrop.cpp; moving: InboxOperations.cpp, ops/Moving)
    // A document drag out of lvDocs, of pSelected (nullptr: nothing is
    // selected): the allowed effects. While it lasts, the window holds the
    // dragged document's key (liDragged) and hands it to the box list's calls.
    DropEffect DocsStartDrag(const ListItem* pSelected) const;
    DropEffect DocsDragOver(const DragData& data) const;
    void DocsDragDrop(const DragData& data);
    // pTarget is the lvBoxes item under the pointer, or nullptr; liDragged
    // the key of the document being dragged out of lvDocs, if one is.
    DropEffect BoxesDragOver(const ListItem* pTarget, const DragData& data,
                             const std::optional<std::string>& liDragged) const;
    DropEffect BoxesDragDrop(const ListItem* pTarget, const DragData& data,
                             const std::optional<std::string>& liDragged);
    // Moves a document of the own box into another box. What went wrong is
    // told the user, or kept in *pstrUntold when given (a move of several
    // tells once for all).
    UpdateResult MoveDocument(const std::string& strDocName, const std::string& strTargetBox,
                              std::string* pstrUntold = nullptr);

    // True while an operation started by the user (send, open, move) or a
    // transfer wait is in progress; new gestures are refused meanwhile
    // (activity().IsBusy()).
    bool IsBusy() const override { return m_activity.IsBusy(); }
    // What the inbox is in the middle of, and the call when it is idle again.
    Activity& activity() { return m_activity; }
    const Activity& activity() const { return m_activity; }

    // --- State, as the configuration and the refreshes leave it
    // kStartTitle, then "Parvane - " and the own box once a refresh read it.
    const std::string& strTitle() const { return m_strTitle; }
    const std::string& strServerRoot() const override { return m_strServerRoot; }
    // The region of an S3 root; empty for a web server.
    const std::string& strS3Region() const override { return m_strS3Region; }
    // A certification authority to trust for https instead of the system's
    // store (the configuration's "ca_file", or parvane-cli's --cacert);
    // empty: the system's store. Kept across UseSettings.
    void UseCAFile(const std::string& strCAFile) { m_inet.CAFile = strCAFile; }
    const std::string& strCAFile() const { return m_inet.CAFile; }
    const std::string& strMyBox() const { return m_strMyBox; }
    const std::string& strMyBoxPath() const { return m_strMyBoxPath; }
    const std::string& strCachePath() const { return m_strCachePath; }
    // The lists the refreshes reconcile; the views show and select in them.
    ListItems& lvBoxes() { return m_lvBoxes; }
    const ListItems& lvBoxes() const { return m_lvBoxes; }
    ListItems& lvDocs() { return m_lvDocs; }
    const ListItems& lvDocs() const { return m_lvDocs; }
    // The transfer object, to look at (the login it holds, the last URL).
    const Inet& inet() const { return m_inet; }
    // The login to send from now on, as a confirmed login prompt leaves it
    // (tests, and a login known before any challenge, as the command line
    // has one for an object store).
    void UseLogin(const std::string& strUserName, const std::string& strPassword);
    // The transfer limits (see TransferLimits).
    void SetTimeouts(long iConnectMs, long iStallSeconds) {
        m_inet.SetTimeouts(iConnectMs, iStallSeconds);
    }
    void SetLimits(const TransferLimits& limits) { m_inet.SetLimits(limits); }
    // For a run that makes its few requests and ends (the command line):
    // the first request's connection serves the next ones too
    // (Inet::KeepFirstConnection).
    void KeepFirstConnection() { m_inet.KeepFirstConnection(true); }
    // How the server says things, for every box-file change; nullptr: the
    // usual server, or the object store for an S3 root
    // (BoxFileStore::PolicyFor). For a server with quirks of its own.
    void UseServerPolicy(const ServerPolicy* pPolicy) { m_pServerPolicy = pPolicy; }
    const ServerPolicy* pServerPolicy() const override { return m_pServerPolicy; }
    // Documents this client itself listed as new in its own box since it
    // started (sent there, or dropped on the own box's entry): no news to its
    // user. Whoever announces arrivals takes a name out once it has seen it.
    std::unordered_set<std::string>& docsListedHere() { return m_docsListedHere; }

    DesktopServices& Desktop() override { return m_desktop; }

private:
    HttpResponse RunWithLogin(HttpRequest& request, bool fMayAsk,
                              bool (*onOther)(HttpRequest&, const HttpResponse&));

    std::string m_strTitle = Tr(kStartTitle);
    std::string m_strServerRoot;
    std::string m_strS3Region;
    std::string m_strMyBox;
    std::string m_strMyBoxPath;
    std::string m_strCachePath;
    ListItems m_lvBoxes;
    ListItems m_lvDocs;
    Inet m_inet;
    const ServerPolicy* m_pServerPolicy = nullptr;
    std::unordered_set<std::string> m_docsListedHere;

    Activity m_activity;
    CountedPrompts m_countedPrompts;  // the desktop's prompts, counted in m_activity
    DesktopServices m_desktop;
    std::string strAppPath;
    ConfigLocation m_location;
    bool m_fLocationGiven = false;
    ConfigStatus m_configStatus = ConfigStatus::Missing;
    bool m_fConfigHasServerRoot = false;
    bool m_fConfigHasBoxName = false;
    XmlDocument xmlConfig;
    XmlElement nodeConfig;
    bool fLoginShowing = false;  // a login dialog is open
    CredentialStore* m_pCredentials = nullptr;
    std::string m_strStoredUser;     // the user of the login taken from or put in the keyring
    bool fStoredLoginAsked = false;  // the keyring was asked for this server root's login
    // A login typed with "remember" that the server has not accepted yet.
    std::optional<StoredLogin> m_pendingLogin;
    // Keeps the pending login once an answer shows the server took it.
    void KeepAcceptedLogin(const HttpResponse& response);
    bool fLoginDeclined = false;  // the last login prompt was cancelled
    BoxRefresh m_refresh;
    std::unordered_map<std::string, bool> m_locksOffered;
    std::unordered_set<std::string> m_ignoredConditions;
};

}  // namespace parvane
