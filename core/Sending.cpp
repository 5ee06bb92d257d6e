// Sending one local file into a box: the name on the server, the body, the
// information file beside it and the entry in the target box file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Inbox.h"
#include "OperationGuard.h"
#include "StoreQuirks.h"
#include "TransferFailure.h"
#include "Utils.h"
#include "inetUtils.h"

namespace parvane {

namespace {

// Why the file at strPath cannot be sent as a document, or "" when it can.
std::string LocalFileProblem(const std::string& strPath) {
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        return errno == ENOENT ? std::string("it does not exist")
                               : std::string(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
}

bool IsPreconditionFailed(const HttpResponse& response) {
    return !response.fTransportError && !response.fCancelled && response.iStatus == 412;
}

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

// Empties a document this client stored a moment ago, and its information
// file. With If-Match on the strong tag the upload was answered with, so
// only while it is still ours; without one (none, or a weak one, which never
// matches) as is: our If-None-Match: * upload made the name ours, and
// nobody else writes a name that holds a document. "" when done, else why.
std::string WithdrawDocument(Inbox& inbox, const std::string& strName, const std::string& strStoredETag) {
    HttpRequest body;
    body.strMethod = "PUT";
    body.strURL = inbox.GetFullDocPath(strName);
    if (!strStoredETag.empty() && !IsWeakETag(strStoredETag))
        body.strIfMatch = StoreQuirks::ForRoot(!inbox.strS3Region.empty()).IfMatch(strStoredETag);
    const HttpResponse response = inbox.PutDocument(body);
    if (!response.IsSuccess()) return DescribeTransferFailure(response);
    HttpRequest info;
    info.strMethod = "PUT";
    info.strURL = inbox.GetFullDocLogPath(strName);
    inbox.PutDocument(info);  // nothing reads it back
    return {};
}

NameQuestion NameQuestionFor(const std::string& strName, const std::string& strDefault,
                             const std::string& strLocalFile, const std::string& strBox) {
    NameQuestion question;
    question.strPrompt = "The filename '" + strName +
                         "' is already in use on the server. Please enter a new file name.";
    question.strTitle = "File Exists On Server";
    question.strDefault = strDefault;
    question.strLocalFile = strLocalFile;
    question.strBox = strBox;
    return question;
}

DescriptionQuestion DescriptionQuestionFor(const std::string& strName, const std::string& strLocalFile,
                                           const std::string& strBox) {
    DescriptionQuestion question;
    question.strPrompt = "Please enter a short description of this file.";
    question.strTitle = "File Description";
    question.strName = strName;
    question.strLocalFile = strLocalFile;
    question.strBox = strBox;
    return question;
}

}  // namespace

SendResult Inbox::CreateDocument(const std::string& strBox, const std::string& strFName) {
    OperationGuard guard(*this);
    SendResult result;
    auto fail = [&](const std::string& strMessage) {
        m_desktop.prompts.MsgBox(strMessage, kMsgTitle);
        result.status = SendStatus::Failed;
        result.strWhy = strMessage;
        return result;
    };
    // Never overwrite on a guess: the name may belong to someone else.
    auto failUnchecked = [&](const std::string& strName, const std::string& strWhy) {
        return fail("The file '" + strFName + "' was not sent: whether the name '" + strName +
                    "' is free on the server could not be checked" +
                    (strWhy.empty() ? std::string() : " (" + strWhy + ")") + ".");
    };

    if (const std::string strProblem = LocalFileProblem(strFName); !strProblem.empty()) {
        return fail("The file '" + strFName + "' cannot be sent: " + strProblem + ".");
    }

    std::string strName = FileNameFromPath(strFName);
    result.strName = strName;
    if (!IsPlainFileName(strName)) {
        return fail("The file '" + strFName + "' cannot be sent: its name '" + strName +
                    "' cannot be used on the server.");
    }

    // fTaken: the name is known to be in use without asking the server again
    // (a 412 on the upload). fReplaceEmpty: the check called the name free
    // although the upload found something there, which is an empty document;
    // the next upload replaces it without a condition.
    bool fTaken = false;
    bool fReplaceEmpty = false;
    std::string strStoredETag;  // of the body as stored, when the server gave one
    for (;;) {
        if (!fTaken && !fReplaceEmpty) {
            std::string strWhy;
            const DocPresence presence = CheckDocPresence(strName, &strWhy);
            if (presence == DocPresence::Failed) return failUnchecked(strName, strWhy);
            fTaken = presence == DocPresence::Present;
        }
        if (fTaken) {
            std::optional<std::string> answer;
            std::string strDefault = strName;
            for (;;) {
                answer = m_desktop.prompts.AskNewName(NameQuestionFor(strName, strDefault, strFName, strBox));
                if (!answer || answer->empty() || IsPlainFileName(*answer)) break;
                // A name with a folder in it would address another resource.
                m_desktop.prompts.MsgBox(
                    "'" + *answer +
                        "' cannot be used as a file name on the server: a name "
                        "must not be \".\" or \"..\" nor contain \"/\" or \"\\\".",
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

        HttpRequest request;
        request.strMethod = "PUT";
        request.strURL = GetFullDocPath(strName);
        request.strBodyFile = strFName;
        if (!fReplaceEmpty) request.strIfNoneMatch = "*";
        request.pProgress = m_desktop.pProgress;
        request.strProgressName = strName;
        const HttpResponse response = PutDocument(request);
        if (IsPreconditionFailed(response) && !fReplaceEmpty) {
            // Something stands under the name now. Taken meanwhile, unless it
            // is an empty document, which counts as free.
            std::string strWhy;
            const DocPresence presence = CheckDocPresence(strName, &strWhy);
            if (presence == DocPresence::Failed) return failUnchecked(strName, strWhy);
            fTaken = presence == DocPresence::Present;
            fReplaceEmpty = !fTaken;
            continue;
        }
        if (!response.IsSuccess()) {
            return fail("The file '" + strFName + "' could not be sent as '" + strName +
                        "': " + DescribeTransferFailure(response) + ".");
        }
        strStoredETag = response.strETag;
        break;
    }

    const std::string strDescription =
        m_desktop.prompts.AskDescription(DescriptionQuestionFor(strName, strFName, strBox)).value_or("");

    HttpRequest info;
    info.strMethod = "PUT";
    info.strURL = GetFullDocLogPath(strName);
    info.strBody = DocumentInfoXml(strName, strDescription, strBox, strMyBox);
    const HttpResponse infoResponse = PutDocument(info);
    if (!infoResponse.IsSuccess()) {
        // Nothing reads the information file back; the document itself is
        // stored, so it is still listed rather than left unlisted under a
        // name that blocks others.
        result.strWhy = "The information file of '" + strName +
                        "' could not be written: " + DescribeTransferFailure(infoResponse) +
                        ". The document is listed all the same.";
        m_desktop.prompts.MsgBox(result.strWhy, kMsgTitle);
    }

    const UpdateResult listed = UpdateDocStatus(strBox, strName, false, true);
    if (!listed) {
        // Listed nowhere, the document would be in no box and hold its name
        // for good: it is taken back. An empty document counts as none.
        const std::string strWhyKept = WithdrawDocument(*this, strName, strStoredETag);
        return fail("'" + strName +
                    "' was stored on the server but could not be listed in the box '" + strBox +
                    "'" + (listed.strWhy.empty() ? std::string() : ": " + listed.strWhy) +
                    (strWhyKept.empty()
                         ? ". It was taken off the server again; please send it later."
                         : ". It could not be taken off the server again either (" + strWhyKept +
                               ") and is in no box."));
    }
    result.status = SendStatus::Sent;
    return result;
}

}  // namespace parvane
