// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/Sending.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Inbox.h"
#include "OperationGuard.h"
#include "Translation.h"
#include "Utils.h"
#include "box/BoxFileLock.h"
#include "box/BoxFileStore.h"
#include "net/Md5.h"
#include "net/TransferFailure.h"
#include "net/inetUtils.h"

namespace parvane {

namespace {

constexpr const char* kFolderProblem = TrNoop("it is a folder");

// Why the file at strPath cannot be sent as a document, or "" when it can.
std::string LocalFileProblem(const std::string& strPath) {
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        return errno == ENOENT ? Tr("it does not exist") : std::generic_category().message(errno);
    }
    if (S_ISDIR(st.st_mode)) return Tr(kFolderProblem);
    if (!S_ISREG(st.st_mode)) return Tr("it is not a regular file");
    const int hFile = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (hFile < 0) return std::generic_category().message(errno);
    ::close(hFile);
    return {};
}

bool IsPreconditionFailed(const HttpResponse& response) { return response.AnsweredWith(412); }

// The information file: document_info with its four elements, one line.
std::string DocumentInfoXml(const std::string& strName, const std::string& strDescription,
                            const std::string& strOwner, const std::string& strSender) {
    XmlDocument doc;
    XmlElement root = doc.CreateRoot("document_info");
    root.AppendChild("file_name").SetText(strName);
    root.AppendChild("description").SetText(strDescription);
    root.AppendChild("owner").SetText(strOwner);
    root.AppendChild("sender").SetText(strSender);
    return doc.Xml();
}

// Whether a document's information file may be written at its path, and on
// what condition. Names that differ only by "." against "_" share one path,
// so the path is free only when nothing is there, an empty file is (a
// document taken back), or it holds this same name's information, or that
// of a document that is no longer stored.
struct InfoSlot {
    enum State { Free, Taken, Failed } state = Failed;
    std::string strIfMatch;  // the tag to write on; "" with fAbsent: If-None-Match: *
    bool fAbsent = false;
    std::string strOwner;  // Taken: the document whose information it holds
    std::string strWhy;    // Failed: why it could not be checked
};

// The file_name of an information file, or "" when it is not one.
std::string InfoFileName(const std::string& strText) {
    XmlDocument doc;
    if (strText.empty() || !doc.LoadXML(strText)) return {};
    const XmlElement root = doc.DocumentElement();
    if (!root || root.Name() != "document_info") return {};
    const XmlElement name = root.SelectSingleNode("file_name");
    return name ? name.Text() : std::string();
}

InfoSlot CheckInfoSlot(Inbox& inbox, const std::string& strName) {
    InfoSlot slot;
    const HttpResponse read = inbox.FetchDocument(inbox.GetFullDocLogPath(strName));
    const bool fAnswered = read.Answered();
    if (fAnswered && read.iStatus == 404) {
        slot.state = InfoSlot::Free;
        slot.fAbsent = true;
        return slot;
    }
    if (!read.IsOK()) {
        slot.strWhy = DescribeTransferFailure(read);
        return slot;
    }
    // A weak tag never matches If-Match: such a file is written as is.
    slot.strIfMatch = BoxFileStore::PolicyFor(inbox).IfMatchFor(read.strETag);
    if (read.strBody.empty()) {
        slot.state = InfoSlot::Free;
        return slot;
    }
    const std::string strOwner = InfoFileName(read.strBody);
    if (strOwner == strName) {
        slot.state = InfoSlot::Free;
        return slot;
    }
    if (!strOwner.empty() && IsPlainFileName(strOwner)) {
        std::string strWhy;
        const DocPresence presence = inbox.CheckDocPresence(strOwner, &strWhy);
        if (presence == DocPresence::Absent) {
            slot.state = InfoSlot::Free;  // left behind by a document that is gone
            return slot;
        }
        if (presence == DocPresence::Failed) {
            slot.strWhy = strWhy;
            return slot;
        }
    }
    slot.state = InfoSlot::Taken;
    slot.strOwner = strOwner;
    return slot;
}

// Empties a document this client stored a moment ago. With If-Match on the
// strong tag the upload was answered with, so only while it is still ours;
// without one (none, or a weak one, which never matches) as is: our
// If-None-Match: * upload made the name ours, and nobody else writes a name
// that holds a document. "" when done, else why.
std::string EmptyStoredBody(Inbox& inbox, const std::string& strName,
                            const std::string& strStoredETag) {
    HttpRequest body;
    body.strMethod = "PUT";
    body.strURL = inbox.GetFullDocPath(strName);
    body.strIfMatch = BoxFileStore::PolicyFor(inbox).IfMatchFor(strStoredETag);
    const HttpResponse response = inbox.PutDocument(body);
    if (!response.IsSuccess()) return DescribeTransferFailure(response);
    return {};
}

// Whether the server holds the body just stored under strName, by the size
// its headers give (a HEAD; a GET whose body is dropped where HEAD is
// refused or gives no length): "" when it does or cannot tell, else why
// not. A server may answer "stored" and keep nothing (a full disk behind a
// proxy, a filter); an entry for it would list a document that is not there.
std::string StoredBodyProblem(Inbox& inbox, const std::string& strName, std::int64_t iSize,
                              bool& fHoldsOther) {
    fHoldsOther = false;
    HttpRequest request;
    request.strMethod = "HEAD";
    request.strURL = inbox.GetFullDocPath(strName);
    HttpResponse response = inbox.SendRequest(request);
    const bool fNoLength =
        !response.fTransportError && response.iStatus == 200 && response.iContentLength < 0;
    if (!response.fTransportError &&
        (response.iStatus == 405 || response.iStatus == 501 || fNoLength)) {
        request.strMethod = "GET";
        request.strOutputFile = "/dev/null";
        response = inbox.SendRequest(request);
    }
    if (response.fTransportError || response.fCancelled)
        return Tr("it could not be checked afterwards (%1)", {DescribeTransferFailure(response)});
    if (response.iStatus == 404 || response.iStatus == 410)
        return Tr("the server does not hold it afterwards (%1)",
                  {DescribeTransferFailure(response)});
    if (response.iStatus != 200) return {};  // refused to say: taken as stored
    fHoldsOther = response.iContentLength >= 0 && response.iContentLength != iSize;
    if (fHoldsOther)
        return Tr("the server holds %1 of its %2 bytes afterwards",
                  {std::to_string(response.iContentLength), std::to_string(iSize)});
    return {};
}

// Whether the upload's answer itself shows that the store holds exactly
// the bytes of strFName: its tag is their digest. Then no HEAD is needed to
// see that it holds them. Only a small file is hashed, where the hash costs
// less than the round trip it saves; a tag that is no digest of them (an
// encrypted object's, say) leaves the check to the HEAD.
bool StoredAsSent(Inbox& inbox, const std::string& strFName, std::uintmax_t iSize,
                  const std::string& strETag) {
    constexpr std::uintmax_t kHashedAtMost = 256 * 1024;
    if (iSize > kHashedAtMost || strETag.empty() || !BoxFileStore::PolicyFor(inbox).TagIsDigest())
        return false;
    std::string strBody;
    if (!ReadRegularFile(strFName, strBody) || strBody.size() != iSize) return false;
    std::string strTag = strETag;
    if (strTag.size() >= 2 && strTag.front() == '"' && strTag.back() == '"')
        strTag = strTag.substr(1, strTag.size() - 2);
    return strTag == Md5Hex(strBody);
}

// Whether the upload's own If-None-Match: * may be what says that the name
// is in use, instead of a HEAD before it, and the information file's write
// on the same condition what says that its path holds a file, instead of a
// GET before the upload. The store must test the condition
// together with the write (a web server may let two writers pass, or take
// no notice of it), the body must be small enough that its refusal costs
// less than the round trip, and no question may come between: with the
// description already known (given ahead, or asked for an earlier name), a
// name in use is still asked for before anything else.
bool UploadChecksTheName(Inbox& inbox, const std::string& strFName, bool fDescribed) {
    constexpr std::uintmax_t kRefusedCheaplyAtMost = 1024 * 1024;
    if (!fDescribed || !BoxFileStore::PolicyFor(inbox).IsConditionAtomic()) return false;
    std::error_code ec;
    const std::uintmax_t iSize = std::filesystem::file_size(strFName, ec);
    return !ec && iSize <= kRefusedCheaplyAtMost;
}

// Whether the upload of strFName takes longer than parsing a large box file
// again: from 1 MiB, which even at 1 Gbit/s takes about as long to send as a
// box of 100,000 entries takes to parse, and far longer on most links.
bool UploadOutlastsAParse(const std::string& strFName) {
    constexpr std::uintmax_t kLongFrom = 1024 * 1024;
    std::error_code ec;
    const std::uintmax_t iSize = std::filesystem::file_size(strFName, ec);
    return !ec && iSize >= kLongFrom;
}

// Empties the information file of strName, only while it holds strName's
// own information: another document may share its path.
void EmptyOwnInfoFile(Inbox& inbox, const std::string& strName) {
    const std::string strPath = inbox.GetFullDocLogPath(strName);
    const HttpResponse read = inbox.FetchDocument(strPath);
    if (!read.IsOK() || InfoFileName(read.strBody) != strName) return;
    HttpRequest info;
    info.strMethod = "PUT";
    info.strURL = strPath;
    info.strIfMatch = BoxFileStore::PolicyFor(inbox).IfMatchFor(read.strETag);
    inbox.PutDocument(info);  // nothing reads it back
}

// A PUT of a body refused with a status line that says "not now": nothing
// was stored, so it may go again.
bool IsBusyAnswer(const HttpResponse& response) {
    return response.Answered() &&
           (response.iStatus == 423 || response.iStatus == 429 || response.iStatus == 503);
}
constexpr int kBodyTries = 4;
// Writes of an information file on its own condition after the first was
// refused: the lock it was written under was lost, or the path taken as
// free holds a file.
constexpr int kInfoRetriesWithoutLock = 2;

NameQuestion NameQuestionFor(const std::string& strName, const std::string& strDefault,
                             const std::string& strLocalFile, const std::string& strBox) {
    NameQuestion question;
    question.strPrompt =
        Tr("The filename '%1' is already in use on the server. Please enter a new file name.",
           {strName});
    question.strTitle = Tr("File Exists On Server");
    question.strDefault = strDefault;
    question.strLocalFile = strLocalFile;
    question.strBox = strBox;
    return question;
}

DescriptionQuestion DescriptionQuestionFor(const std::string& strName,
                                           const std::string& strLocalFile,
                                           const std::string& strBox) {
    DescriptionQuestion question;
    question.strPrompt = Tr("Please enter a short description of this file.");
    question.strTitle = Tr("File Description");
    question.strName = strName;
    question.strLocalFile = strLocalFile;
    question.strBox = strBox;
    return question;
}

}  // namespace

SendResult SendDocument(Inbox& inbox, const std::string& strBox, const std::string& strFName) {
    OperationGuard guard(inbox);
    SendResult result;
    auto fail = [&](const std::string& strMessage) {
        result.status = SendStatus::Failed;
        result.strWhy = Sentence(strMessage);
        inbox.Desktop().prompts.MsgBox(result.strWhy, kMsgTitle);
        return result;
    };
    if (const std::string strProblem = BoxNameProblem(strBox); !strProblem.empty())
        return fail(Tr("Nothing was sent: %1", {strProblem}));
    // Never overwrite on a guess: the name may belong to someone else.
    auto failUnchecked = [&](const std::string& strName, const std::string& strWhy) {
        if (strWhy.empty())
            return fail(
                Tr("The file '%1' was not sent: whether the name '%2' is free on the server "
                   "could not be checked",
                   {strFName, strName}));
        return fail(
            Tr("The file '%1' was not sent: whether the name '%2' is free on the server "
               "could not be checked (%3)",
               {strFName, strName, Clause(strWhy)}));
    };

    if (const std::string strProblem = LocalFileProblem(strFName); !strProblem.empty()) {
        // Said for what it is: a folder is no file.
        if (strProblem == Tr(kFolderProblem))
            return fail(Tr("'%1' is a folder: only files can be sent", {strFName}));
        return fail(Tr("The file '%1' cannot be sent: %2", {strFName, strProblem}));
    }

    std::string strName = FileNameFromPath(strFName);
    result.strName = strName;
    // Refused before anything is written.
    if (const std::string strProblem = FileNameProblem(strName); !strProblem.empty()) {
        return fail(
            Tr("The file '%1' cannot be sent: its name '%2' cannot be used on the server "
               "(%3)",
               {strFName, strName, strProblem}));
    }

    // A box the box list names but that is not on the server would get a
    // document it can never list: nothing goes up, nothing is asked.
    BoxFileStore store(inbox);
    if (strBox != inbox.strMyBox()) {
        // Read through the store that lists the document: the listing starts
        // from this read rather than reading a box of many entries again.
        const HttpResponse box = store.Look(strBox);
        const bool fEmpty = box.strBody.empty() && !store.Knows(strBox);
        if (box.AnsweredWith(404) || (box.IsOK() && fEmpty))
            return fail(
                Tr("The file '%1' was not sent: there is no box '%2' on the server (its box "
                   "list names a box that was never made)",
                   {strFName, strBox}));
        // A login the server still refuses (the prompt cancelled, or the
        // keys wrong) ends the send here: every later request would ask again.
        const bool fLoginRefused =
            box.AnsweredWith(401) || (box.AnsweredWith(403) && !inbox.strS3Region().empty());
        if (fLoginRefused) {
            std::string strWhy = BoxFileStore::PolicyFor(inbox).DescribeRefusal(box);
            if (strWhy.empty()) strWhy = DescribeTransferFailure(box);
            return fail(Tr("The file '%1' was not sent: the server refused the login (%2)",
                           {strFName, Clause(strWhy)}));
        }
    }

    // fTaken: the name is known to be in use without asking the server again
    // (a 412 on the upload). fReplaceEmpty: the check called the name free
    // although the upload found something there, which is an empty document;
    // the next upload replaces it without a condition.
    bool fTaken = false;
    bool fReplaceEmpty = false;
    std::string strStoredETag;  // of the body as stored, when the server gave one
    // Asked once, before the first upload, unless given ahead.
    std::optional<std::string> description = inbox.Desktop().prompts.GivenDescription();
    for (;;) {
        InfoSlot slot;
        // The information file's path taken as free (nothing there) until
        // its own write's condition says otherwise.
        bool fSlotAssumed = false;
        if (!fTaken && !fReplaceEmpty) {
            // A 412 to the upload leads to the same check, as it does when
            // the name was taken between the check and the upload; a 412 to
            // the information file's write leads to its path's check.
            const bool fByUpload = UploadChecksTheName(inbox, strFName, description.has_value());
            if (!fByUpload) {
                std::string strWhy;
                const DocPresence presence = inbox.CheckDocPresence(strName, &strWhy);
                if (presence == DocPresence::Failed) return failUnchecked(strName, strWhy);
                fTaken = presence == DocPresence::Present;
            }
            if (fByUpload) {
                slot.state = InfoSlot::Free;
                slot.fAbsent = true;
                fSlotAssumed = true;
            } else if (!fTaken) {
                // The information file's path must be free for this name too.
                slot = CheckInfoSlot(inbox, strName);
                if (slot.state == InfoSlot::Failed) return failUnchecked(strName, slot.strWhy);
                fTaken = slot.state == InfoSlot::Taken;
            }
        } else if (fReplaceEmpty) {
            slot = CheckInfoSlot(inbox, strName);
            if (slot.state == InfoSlot::Failed) return failUnchecked(strName, slot.strWhy);
            if (slot.state == InfoSlot::Taken) {
                fTaken = true;
                fReplaceEmpty = false;
            }
        }
        if (fTaken) {
            // Nothing of the target box is held parsed while someone answers.
            store.LetGoOfParse();
            std::optional<std::string> answer;
            std::string strDefault = strName;
            for (;;) {
                answer = inbox.Desktop().prompts.AskNewName(
                    NameQuestionFor(strName, strDefault, strFName, strBox));
                if (!answer || answer->empty() || IsPlainFileName(*answer)) break;
                // A name with a folder in it would address another resource;
                // a control character would spoil the box file.
                inbox.Desktop().prompts.MsgBox(
                    Tr("'%1' cannot be used as a file name on the server: %2.",
                       {*answer, FileNameProblem(*answer)}),
                    kMsgTitle);
                strDefault = *answer;
            }
            if (!answer || answer->empty()) {
                result.status = SendStatus::Abandoned;
                result.strName = strName;
                result.fNameInUse = true;
                return result;
            }
            strName = *answer;
            result.strName = strName;
            fTaken = false;
            fReplaceEmpty = false;
            continue;
        }

        // Asked before the upload, so that a long one needs nobody at the
        // screen, and so that "Don't send" leaves nothing on the server.
        if (!description) {
            store.LetGoOfParse();
            const DescriptionAnswer answer = inbox.Desktop().prompts.AskDescription(
                DescriptionQuestionFor(strName, strFName, strBox));
            if (!answer.fSend) {
                result.status = SendStatus::Abandoned;
                result.strName = strName;
                return result;
            }
            description = answer.strDescription;
        }

        if (UploadOutlastsAParse(strFName)) store.LetGoOfParse();
        HttpRequest request;
        request.strMethod = "PUT";
        request.strURL = inbox.GetFullDocPath(strName);
        request.strBodyFile = strFName;
        if (!fReplaceEmpty) request.strIfNoneMatch = "*";
        request.pProgress = inbox.Desktop().pProgress;
        request.strProgressName = strName;
        HttpResponse response = inbox.PutDocument(request);
        // Only a status line that says nothing was stored lets the body go
        // again; after a reset it may have been.
        for (int iTry = 1; IsBusyAnswer(response) && iTry < kBodyTries; ++iTry) {
            const auto wait = BoxFileStore::DefaultPolicy().RetryAfter(response);
            WaitWithEvents(inbox.Desktop().pump,
                           wait.count() > 0 ? wait : std::chrono::milliseconds(100 * iTry));
            response = inbox.PutDocument(request);
        }
        if (IsPreconditionFailed(response) && !fReplaceEmpty) {
            // Something stands under the name now. Taken meanwhile, unless it
            // is an empty document, which counts as free.
            std::string strWhy;
            const DocPresence presence = inbox.CheckDocPresence(strName, &strWhy);
            if (presence == DocPresence::Failed) return failUnchecked(strName, strWhy);
            fTaken = presence == DocPresence::Present;
            fReplaceEmpty = !fTaken;
            continue;
        }
        if (!response.IsSuccess()) {
            return fail(Tr("The file '%1' could not be sent as '%2': %3",
                           {strFName, strName, DescribeWriteFailure(response)}));
        }
        strStoredETag = response.strETag;
        // Listed only once the server is seen to hold it.
        std::error_code ecSize;
        const auto iLocalSize = std::filesystem::file_size(strFName, ecSize);
        if (!ecSize && !StoredAsSent(inbox, strFName, iLocalSize, strStoredETag)) {
            bool fHoldsOther = false;
            if (const std::string strProblem = StoredBodyProblem(
                    inbox, strName, static_cast<std::int64_t>(iLocalSize), fHoldsOther);
                !strProblem.empty()) {
                // What it holds under the name blocks the name: taken back.
                if (fHoldsOther) EmptyStoredBody(inbox, strName, strStoredETag);
                return fail(
                    Tr("The file '%1' was answered as stored as '%2', but %3. It was not "
                       "listed in any box",
                       {strFName, strName, strProblem}));
            }
        }

        HttpRequest info;
        info.strMethod = "PUT";
        info.strURL = inbox.GetFullDocLogPath(strName);
        info.strBody = DocumentInfoXml(strName, *description, strBox, inbox.strMyBox());
        // Under the information file's lock where the server offers locks
        // (asked of the box file, which exists: lighttpd leaves an OPTIONS
        // of a missing file unanswered), checked again under it: a server
        // that ignores the conditions below cannot let another sender's
        // information in between the check and the write then.
        BoxFileLock infoLock(inbox, info.strURL, strBox);
        bool fTakenMeanwhile = false;
        bool fUnderLock = false;
        if (BoxFileLock::IsOffered(inbox, inbox.GetFullBoxConfigPath(strBox))) {
            infoLock.Take();
            if (infoLock.Held()) {
                const InfoSlot now = CheckInfoSlot(inbox, strName);
                if (now.state == InfoSlot::Taken) fTakenMeanwhile = true;
                if (now.state != InfoSlot::Failed) slot = now;
                info.vecHeaders.push_back(infoLock.IfHeader());
                fUnderLock = true;
            }
        }
        // On the state just checked: another document's information, written
        // there meanwhile under a name that shares the path, is never replaced.
        if (slot.fAbsent)
            info.strIfNoneMatch = "*";
        else
            info.strIfMatch = slot.strIfMatch;
        HttpResponse infoResponse = fTakenMeanwhile ? HttpResponse{} : inbox.PutDocument(info);
        infoLock.Release();
        // A lock the server lost while it was held fails the If header with
        // 412, as a taken path does (Apache drops the lock of a file not yet
        // made while others write beside it), and so does a path taken as
        // free that holds a file. Looked at again, a path still free (a file
        // left by a document that is gone, say) is written on its own
        // condition, which still never replaces another document's
        // information.
        for (int iTry = 0; (fUnderLock || fSlotAssumed) && !fTakenMeanwhile &&
                           IsPreconditionFailed(infoResponse) && iTry < kInfoRetriesWithoutLock;
             ++iTry) {
            const InfoSlot now = CheckInfoSlot(inbox, strName);
            if (now.state != InfoSlot::Free) break;
            slot = now;
            HttpRequest again = info;
            if (fUnderLock) again.vecHeaders.pop_back();  // the lost lock's If header
            again.strIfNoneMatch = slot.fAbsent ? "*" : "";
            again.strIfMatch = slot.fAbsent ? "" : slot.strIfMatch;
            infoResponse = inbox.PutDocument(again);
        }
        if (fTakenMeanwhile || IsPreconditionFailed(infoResponse)) {
            // The path was taken meanwhile: this name is not free after all.
            // The body is not listed anywhere yet; it goes, and the name is
            // asked again.
            if (const std::string strWhyKept = EmptyStoredBody(inbox, strName, strStoredETag);
                !strWhyKept.empty()) {
                return fail(
                    Tr("'%1' was stored on the server, but its information file is taken "
                       "by another document, and it could not be taken off the server "
                       "again (%2). It is in no box",
                       {strName, strWhyKept}));
            }
            fTaken = true;
            continue;
        }
        if (!infoResponse.IsSuccess()) {
            // Nothing reads the information file back; the document itself is
            // stored, so it is still listed rather than left unlisted under a
            // name that blocks others.
            result.strWhy =
                Tr("The information file of '%1' could not be written: %2. The document is listed "
                   "all the same.",
                   {strName, DescribeTransferFailure(infoResponse)});
            inbox.Desktop().prompts.MsgBox(result.strWhy, kMsgTitle);
        }
        break;
    }

    const UpdateResult listed = store.Update(strBox, changes::Status(strName, false, true));
    if (listed) {
        // What this client itself put into its own box is no news to it.
        if (strBox == inbox.strMyBox()) inbox.docsListedHere().insert(strName);
        result.status = SendStatus::Sent;
        return result;
    }
    if (listed.outcome == UpdateOutcome::Unknown) {
        // It may be listed: it stays where it is, so that no entry is left
        // without its document.
        result.fUnconfirmed = true;
        return fail(
            Tr("'%1' was stored on the server, but whether the box '%2' lists it could not "
               "be confirmed: %3. The document was left on the server; please look in the "
               "box before sending it again",
               {strName, strBox, Reason(listed.strWhy)}));
    }
    // Known not written: listed nowhere, the document would be in no box and
    // hold its name for good, so it is taken back. A fresh read that can be
    // had gets the last word: a box that lists it after all keeps it.
    if (listed.fRead && store.ConfirmNotListed(strBox, strName).outcome == UpdateOutcome::Refused) {
        result.status = SendStatus::Sent;
        return result;
    }
    const std::string strWhyKept = EmptyStoredBody(inbox, strName, strStoredETag);
    if (strWhyKept.empty()) EmptyOwnInfoFile(inbox, strName);
    if (strWhyKept.empty())
        return fail(
            Tr("'%1' was stored on the server but could not be listed in the box '%2': %3. "
               "It was taken off the server again; please send it later",
               {strName, strBox, Reason(listed.strWhy)}));
    return fail(
        Tr("'%1' was stored on the server but could not be listed in the box '%2': %3. It "
           "could not be taken off the server again either (%4) and is in no box",
           {strName, strBox, Reason(listed.strWhy), strWhyKept}));
}

}  // namespace parvane
