// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/Opening.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Inbox.h"
#include "OperationGuard.h"
#include "Translation.h"
#include "Utils.h"
#include "box/BoxFileStore.h"
#include "net/TransferFailure.h"
#include "ops/CacheCopy.h"

namespace parvane {

namespace {

constexpr char kDownloadPrefix[] = ".parvane-download-";

// A temporary file that is removed unless it was kept.
class TempDownload {
public:
    // Creates the file in strFolder; on failure Path() is empty and Why() says why.
    explicit TempDownload(const std::string& strFolder) {
        std::string strTemplate = strFolder + "/" + kDownloadPrefix + "XXXXXX";
        std::vector<char> buffer(strTemplate.begin(), strTemplate.end());
        buffer.push_back('\0');
        const int hFile = ::mkstemp(buffer.data());
        if (hFile < 0) {
            m_strWhy = std::generic_category().message(errno);
            return;
        }
        ::close(hFile);
        m_strPath = buffer.data();
    }
    ~TempDownload() {
        if (!m_strPath.empty()) ::unlink(m_strPath.c_str());
    }
    TempDownload(const TempDownload&) = delete;
    TempDownload& operator=(const TempDownload&) = delete;

    const std::string& Path() const { return m_strPath; }
    const std::string& Why() const { return m_strWhy; }
    // Moves the file over strTarget with the given mode; it is no longer
    // removed afterwards.
    bool MoveTo(const std::string& strTarget, mode_t mode, std::string* pstrWhy) {
        // Only ever handed to an application, never run itself.
        if (::chmod(m_strPath.c_str(), mode) != 0 ||
            std::rename(m_strPath.c_str(), strTarget.c_str()) != 0) {
            *pstrWhy = std::generic_category().message(errno);
            return false;
        }
        m_strPath.clear();
        return true;
    }

private:
    std::string m_strPath;
    std::string m_strWhy;
};

}  // namespace

void RemoveStaleDownloads(const std::string& strCacheFolder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(strCacheFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strName = it->path().filename().string();
        if (strName.rfind(kDownloadPrefix, 0) != 0) continue;
        std::error_code ecEntry;
        // A link or a folder of that name is none of ours: left alone.
        if (!it->is_regular_file(ecEntry) || it->is_symlink(ecEntry)) continue;
        const auto modified = fs::last_write_time(it->path(), ecEntry);
        if (ecEntry || now - modified < kStaleDownloadAge) continue;
        fs::remove(it->path(), ecEntry);
    }
}

OpenResult DownloadDocument(Inbox& inbox, const std::string& strKey,
                            const std::string& strOutputPath, bool fLaunch, bool fMarkRead,
                            std::string* pstrUntold) {
    OperationGuard guard(inbox);
    OpenResult result;
    auto fail = [&](OpenStatus status, const std::string& strMessage) {
        result.status = status;
        result.strWhy = Sentence(strMessage);
        if (pstrUntold)
            *pstrUntold = result.strWhy;
        else
            inbox.Desktop().prompts.MsgBox(result.strWhy, kMsgTitle);
        return result;
    };

    // The name becomes a local path: nothing outside the cache folder.
    if (!IsPlainFileName(strKey)) {
        return fail(OpenStatus::BadName,
                    Tr("The document '%1' cannot be opened: its name cannot be used as a local "
                       "file name.",
                       {strKey}));
    }
    const std::string strTarget =
        strOutputPath.empty() ? JoinLocalPath(inbox.strCachePath(), strKey) : strOutputPath;

    // The download goes into a temporary file beside the target, which
    // replaces the former copy only when it is complete.
    TempDownload temp(FolderFromPath(strTarget));
    if (temp.Path().empty()) {
        return fail(OpenStatus::CacheFailed,
                    Tr("The document '%1' cannot be opened: the folder '%2' cannot be written "
                       "(%3).",
                       {strKey, FolderFromPath(strTarget), temp.Why()}));
    }
    FetchOptions options;
    options.strOutputFile = temp.Path();
    options.pProgress = inbox.Desktop().pProgress;
    options.strProgressName = strKey;
    const HttpResponse response = inbox.FetchDocument(inbox.GetFullDocPath(strKey), options);
    if (!response.IsOK()) {
        return fail(OpenStatus::DownloadFailed, Tr("The document '%1' could not be downloaded: %2.",
                                                   {strKey, DescribeTransferFailure(response)}));
    }
    // A cache copy the person changed is set aside, never overwritten.
    const bool fCache = strOutputPath.empty();
    KeptCopy kept;
    if (fCache) {
        kept = KeepChangedCopy(strTarget, temp.Path());
        if (!kept.strWhy.empty()) {
            return fail(OpenStatus::CacheFailed,
                        Tr("The document '%1' was not opened: the copy '%2' was changed on this "
                           "computer, and it could not be kept aside (%3), so it was left as it "
                           "is.",
                           {strKey, strTarget, kept.strWhy}));
        }
    }
    // Read-only in the cache, so that an editor warns before saving there,
    // and stamped, so that a later change shows.
    if (fCache) StampAsDownloaded(temp.Path());
    if (std::string strWhy; !temp.MoveTo(strTarget, fCache ? 0444 : 0644, &strWhy)) {
        return fail(
            OpenStatus::CacheFailed,
            Tr("The document '%1' could not be stored as '%2': %3.", {strKey, strTarget, strWhy}));
    }

    if (!kept.strKeptAs.empty()) {
        result.strKeptAs = kept.strKeptAs;
        inbox.Desktop().prompts.MsgBox(
            Tr("The copy of '%1' on this computer had been changed since it was downloaded. The "
               "changed copy was kept as '%2'; what opens now is the document as it is on the "
               "server. Changes stay on this computer: to pass them on, send the changed file.",
               {strKey, kept.strKeptAs}),
            kMsgTitle);
    }

    if (fLaunch) {
        const LaunchResult launched = inbox.Desktop().launcher.ShellOpenAndWait(strTarget);
        if (!launched.fLaunched) {
            // Nothing else would tell the user; the document stays unread.
            return fail(OpenStatus::LaunchFailed,
                        launched.strError.empty()
                            ? Tr("No application is set up to open %1.", {strKey})
                            : launched.strError);
        }
    }

    result.status = OpenStatus::Opened;
    if (!fMarkRead) return result;
    // Marked read only while the own box still lists it: a document that
    // another client moved away meanwhile is not listed here again.
    const std::string strGone =
        Tr("'%1' is no longer in your box (it was moved or taken out meanwhile), so it was not "
           "marked as read",
           {strKey});
    // From the box file as the refresh before the open read it, where one
    // was kept for this (the command line's): its write goes on that tag.
    BoxFileStore store(inbox);
    if (std::optional<KnownBoxFile> read = inbox.TakeOwnBoxRead())
        store.StartFrom(std::move(*read));
    const UpdateResult marked =
        store.Update(inbox.strMyBox(), changes::StatusOfListed(strKey, false, strGone));
    if (!marked) {
        if (marked.outcome == UpdateOutcome::Refused) {
            result.strWhy = Sentence(strGone);
        } else if (marked.outcome == UpdateOutcome::Unknown) {
            result.strWhy =
                Sentence(Tr("Whether '%1' was marked as read could not be confirmed: %2",
                            {strKey, Reason(marked.strWhy)}));
        } else {
            result.strWhy = marked.strWhy.empty()
                                ? Tr("The document '%1' could not be marked as read.", {strKey})
                                : Sentence(Tr("The document '%1' could not be marked as read: %2",
                                              {strKey, Reason(marked.strWhy)}));
        }
        inbox.Desktop().prompts.MsgBox(result.strWhy, kMsgTitle);
        return result;
    }
    result.fMarkedRead = true;
    // Looked up again: a refresh may have rebuilt the list meanwhile.
    if (ListItem* pItem = inbox.lvDocs().Item(strKey)) inbox.lvDocs().SetIcon(pItem, kIconOpened);
    return result;
}

OpenResult OpenSelected(Inbox& inbox, const ListItem* pSelected) {
    if (pSelected == nullptr) return {OpenStatus::NothingSelected, "", false, ""};
    if (inbox.IsBusy()) {
        // Another operation is waiting for the server or for the user.
        inbox.Desktop().face.Beep();
        return {OpenStatus::Busy, "", false, ""};
    }
    const std::string strKey = pSelected->Key;
    return DownloadDocument(inbox, strKey, "", true, true, nullptr);
}

}  // namespace parvane
