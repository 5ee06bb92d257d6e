// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/BoxFileStore.h"

#include <algorithm>

#include "Inbox.h"
#include "Translation.h"
#include "Utils.h"
#include "box/BoxFile.h"
#include "box/BoxFileLock.h"
#include "box/BoxFileUpdate.h"
#include "net/S3Policy.h"
#include "net/TransferFailure.h"
#include "net/inetUtils.h"

namespace parvane {

namespace {

using std::chrono::milliseconds;

// Lost races (and writes found overwritten at read-back) one update takes
// before it gives up, by default.
constexpr int kMaxWrites = 8;
constexpr milliseconds kRetryAfterCap(2000);
// All the waiting for another client's lock on the box file: as long as a
// lock of a client that went away can last (our clients ask for
// BoxFileLock::kTimeoutSeconds and keep it fresh while they work), and a
// little more for the LOCK that then gets it. Eight clients on one box file
// of a server with slow locks (lighttpd keeps them in SQLite) also wait
// their turn for a few seconds now and then.
constexpr milliseconds kLockWaitBudget(BoxFileLock::kTimeoutSeconds * 1000 + 3000);

}  // namespace

// --- The usual server

bool ServerPolicy::IsTransient(const HttpResponse& response, bool fWrite) const {
    if (response.fCancelled) return false;
    if (!response.fTransportError) {
        switch (response.iStatus) {
            case 423:  // Locked: another write of the file is in progress
            case 429:  // Too Many Requests
            case 503:  // Service Unavailable
                return true;
            case 409:  // a concurrent write, as some servers report it; a GET has no such conflict
                return fWrite;
            case 500:  // some object stores answer a read during a write so; a read can be repeated
                return !fWrite;
            default:
                return false;
        }
    }
    // A body cut short after a good status line (a read racing a write, or
    // a connection closed early). A transfer that stalled is not repeated:
    // it has already used up its time.
    if (fWrite || response.fTimedOut) return false;
    return response.fShortBody;
}

bool ServerPolicy::IsLostRace(const HttpResponse& written) const {
    return written.AnsweredWith(412);
}

bool ServerPolicy::IsWeakTag(const std::string& strETag) const { return IsWeakETag(strETag); }

std::string ServerPolicy::IfMatchFor(const std::string& strETag) const {
    if (strETag.empty() || IsWeakTag(strETag)) return {};
    return strETag;
}

milliseconds ServerPolicy::RetryAfter(const HttpResponse& response) const {
    std::string strValue;
    if (!FindHeader(response.strHeader, "Retry-After", &strValue)) return milliseconds(0);
    long iSeconds = 0;
    bool fDigits = false;
    // Seconds only; a date is taken as "as long as allowed".
    for (std::size_t i = 0; i < strValue.size() && strValue[i] >= '0' && strValue[i] <= '9'; ++i) {
        fDigits = true;
        iSeconds = std::min(iSeconds * 10 + (strValue[i] - '0'), 3600L);
    }
    if (!fDigits) return kRetryAfterCap;
    return std::min(milliseconds(iSeconds * 1000), kRetryAfterCap);
}

std::string ServerPolicy::DescribeRefusal(const HttpResponse&) const { return {}; }

int ServerPolicy::MaxConflicts() const { return kMaxWrites; }

bool ServerPolicy::MayLock() const { return true; }

milliseconds ServerPolicy::LockWaitBudget() const { return kLockWaitBudget; }

const ServerPolicy& BoxFileStore::DefaultPolicy() {
    static const ServerPolicy policy;
    return policy;
}

const ServerPolicy& BoxFileStore::PolicyFor(const Inbox& inbox) {
    static const S3Policy s3;
    if (inbox.pServerPolicy()) return *inbox.pServerPolicy();
    return inbox.strS3Region().empty() ? DefaultPolicy() : s3;
}

BoxFileStore::BoxFileStore(Inbox& inbox) : BoxFileStore(inbox, PolicyFor(inbox)) {}

BoxFileStore::BoxFileStore(Inbox& inbox, const ServerPolicy& policy)
    : m_inbox(inbox), m_policy(policy) {}

UpdateResult BoxFileStore::Update(const std::string& strBoxName, const BoxChange& change) {
    if (const std::string strProblem = BoxNameProblem(strBoxName); !strProblem.empty()) {
        UpdateResult refused;
        refused.strWhy = Sentence(strProblem);
        return refused;
    }
    try {
        BoxFileUpdate update(m_inbox, m_policy, strBoxName, change, &m_known);
        return update.Run();
    } catch (const std::exception& e) {
        UpdateResult failed;
        failed.strWhy =
            Sentence(Tr("The box file of \"%1\" could not be updated: %2", {strBoxName, e.what()}));
        return failed;
    }
}

UpdateResult BoxFileStore::ConfirmNotListed(const std::string& strBoxName,
                                            const std::string& strDocName) {
    BoxChange check;
    check.apply = [strDocName](XmlElement& documents, std::string& strWhy) {
        if (!ListsDocument(documents, strDocName)) return ChangeVerdict::Nothing;
        strWhy = Tr("The box file lists \"%1\"", {strDocName});
        return ChangeVerdict::Refuse;
    };
    check.holds = [](const XmlElement&) { return true; };
    return Update(strBoxName, check);
}

namespace changes {

BoxChange Status(const std::string& strDocName, bool fRemove, bool fNew) {
    BoxChange change;
    change.apply = [=](XmlElement& documents, std::string&) {
        ApplyStatus(documents, strDocName, fRemove, fNew);
        return ChangeVerdict::Write;
    };
    change.holds = [=](const XmlElement& documents) {
        return HoldsStatus(documents, strDocName, fRemove, fNew);
    };
    return change;
}

BoxChange StatusOfListed(const std::string& strDocName, bool fNew, const std::string& strWhyNot) {
    BoxChange change;
    change.apply = [=](XmlElement& documents, std::string& strWhy) {
        if (!ListsDocument(documents, strDocName)) {
            strWhy = strWhyNot;
            return ChangeVerdict::Refuse;
        }
        ApplyStatus(documents, strDocName, false, fNew);
        return ChangeVerdict::Write;
    };
    change.holds = [=](const XmlElement& documents) {
        return HoldsStatus(documents, strDocName, false, fNew);
    };
    return change;
}

BoxChange Remove(const std::string& strDocName) {
    BoxChange change;
    change.apply = [=](XmlElement& documents, std::string&) {
        if (!ListsDocument(documents, strDocName)) return ChangeVerdict::Nothing;
        ApplyStatus(documents, strDocName, true, false);
        return ChangeVerdict::Write;
    };
    change.holds = [=](const XmlElement& documents) {
        return !ListsDocument(documents, strDocName);
    };
    return change;
}

BoxChange RequireListed(const std::string& strDocName, const std::string& strWhyNot) {
    BoxChange change;
    change.apply = [=](XmlElement& documents, std::string& strWhy) {
        if (ListsDocument(documents, strDocName)) return ChangeVerdict::Nothing;
        strWhy = strWhyNot;
        return ChangeVerdict::Refuse;
    };
    change.holds = [](const XmlElement&) { return true; };
    return change;
}

}  // namespace changes

}  // namespace parvane
