// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxFileStore.h"

#include <algorithm>
#include <optional>
#include <random>
#include <thread>

#include "BoxFile.h"
#include "BoxFileLock.h"
#include "Inbox.h"
#include "S3Policy.h"
#include "TransferFailure.h"
#include "Utils.h"
#include "WaitBound.h"
#include "inetUtils.h"

namespace parvane {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A change that another client wrote between our read and our write would be
// lost by a plain PUT, so the write is conditional on the tag of the read and
// retried from a fresh read when the file changed meanwhile. These bound it.
constexpr int kMaxWrites =
    8;  // conditional writes refused, or found lost at read-back (by default)
constexpr int kMaxBadReads = 3;    // reads that gave no box file
constexpr int kMaxTransient = 16;  // "not now" answers (423, 429, 503, a short body...)
// All the waiting for "not now" answers, Retry-After included: a server that
// says "locked" for ever gets a reported failure within a few seconds.
constexpr milliseconds kTransientBudget(4000);
constexpr milliseconds kRetryAfterCap(2000);
constexpr milliseconds kTransientFloor(10);
// All the waiting for another client's lock on the box file: as long as a
// lock of a client that went away can last (our clients ask for
// BoxFileLock::kTimeoutSeconds and keep it fresh while they work), and a
// little more for the LOCK that then gets it. Eight clients on one box file
// of a server with slow locks (lighttpd keeps them in SQLite) also wait
// their turn for a few seconds now and then.
constexpr milliseconds kLockWaitBudget(BoxFileLock::kTimeoutSeconds * 1000 + 3000);
// The shortest pause between two LOCKs; also what bounds their number.
constexpr milliseconds kLockFloor(50);
// How long the others' changes are taken to be queueing for the lock,
// waited out with short pauses, before the pauses grow.
constexpr milliseconds kLockQueueing(2000);
// A server may tag a file written less than a second ago as weak (Apache
// does), and a weak tag never matches If-Match: the update waits for the tag
// to turn strong, this long at most in all.
constexpr milliseconds kMaxWeakWait(3000);
constexpr int kMaxWeakPauses = 20;
constexpr milliseconds kWeakFloor(150);
constexpr milliseconds kSettleBeforeReadBack(30);
constexpr milliseconds kMaxSettle(300);
constexpr milliseconds kPumpSlice(10);

std::string Quoted(const std::string& str) { return "\"" + str + "\""; }

bool Answered(const HttpResponse& response) {
    return !response.fTransportError && !response.fCancelled;
}

UpdateResult Result(UpdateOutcome outcome, const std::string& strWhy = {}, bool fWritten = false) {
    UpdateResult result;
    result.outcome = outcome;
    result.fDone = outcome == UpdateOutcome::Done;
    if (!strWhy.empty()) result.strWhy = Sentence(strWhy);
    result.fWritten = fWritten;
    return result;
}

std::string ReadFailure(const ServerPolicy& policy, const HttpResponse& response,
                        const std::string& strBoxName) {
    if (Answered(response) && response.iStatus == 404) {
        return "There is no box " + Quoted(strBoxName) + " on the server";
    }
    const std::string strRefusal = policy.DescribeRefusal(response);
    return "Could not read the box file of " + Quoted(strBoxName) + ": " +
           (strRefusal.empty() ? DescribeTransferFailure(response) : strRefusal);
}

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
    return Answered(written) && written.iStatus == 412;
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
    const std::string strBox = Quoted(strBoxName);
    if (const std::string strProblem = BoxNameProblem(strBoxName); !strProblem.empty()) {
        UpdateResult refused;
        refused.strWhy = Sentence(strProblem);
        return refused;
    }
    try {
        const std::string strPath = m_inbox.GetFullBoxConfigPath(strBoxName);
        std::minstd_rand rng(std::random_device{}());

        // Waits with the desktop kept alive; the pump depth keeps the
        // refresh timer away meanwhile.
        auto wait = [&](milliseconds span) {
            const auto until = Clock::now() + span;
            for (auto now = Clock::now(); now < until; now = Clock::now()) {
                PumpEvents(m_inbox.Desktop().pump);
                std::this_thread::sleep_for(std::min<Clock::duration>(kPumpSlice, until - now));
            }
        };
        int iConflicts = 0;
        auto backOff = [&] {
            const int iCeiling = std::min(320, 20 << std::min(iConflicts, 4));
            wait(milliseconds(std::uniform_int_distribution<int>(10, iCeiling)(rng)));
        };
        // A "not now": waited out (as long as the server asked, within the
        // cap, else a randomized back-off that grows) unless the bound is
        // reached; false then.
        WaitBound transient(kTransientBudget, kMaxTransient, kTransientFloor);
        auto waitOutTransient = [&](const HttpResponse& response) {
            milliseconds span = m_policy.RetryAfter(response);
            if (span.count() == 0) {
                const int iCeiling = std::min(400, 25 << std::min(transient.Pauses() + 1, 4));
                span = milliseconds(std::uniform_int_distribution<int>(10, iCeiling)(rng));
            }
            const std::optional<milliseconds> pause = transient.Next(span);
            if (!pause) return false;
            wait(*pause);
            return true;
        };

        // Another client's lock is held for one change at a time, a few
        // requests long: every 423 to our LOCK means that someone is getting
        // on, and several clients queue on one box file. They are waited out
        // with short randomized pauses; a lock still there after a while is
        // more likely one left by a client that went away, which ends when
        // its timeout does, so the pauses grow. The budget covers the whole
        // life of such a lock.
        const milliseconds lockBudget = m_policy.LockWaitBudget();
        WaitBound lockWait(lockBudget, static_cast<int>(lockBudget / kLockFloor), kLockFloor);
        auto waitOutLock = [&] {
            const int iFloor = static_cast<int>(kLockFloor.count());
            const int iCeiling = lockWait.Spent() < kLockQueueing
                                     ? std::min(200, iFloor << std::min(lockWait.Pauses(), 2))
                                     : 500;
            const std::optional<milliseconds> pause = lockWait.Next(
                milliseconds(std::uniform_int_distribution<int>(iFloor, iCeiling)(rng)));
            if (!pause) return false;
            wait(*pause);
            return true;
        };

        // Under the lock no other client writes between our read and our
        // read-back; a server without locks gets the conditional write and
        // the read-back alone. Whether to lock is settled when the first
        // write is due, so that a change with nothing to write costs one
        // read, and a server without locks is asked once per root.
        bool fLockSettled = !m_policy.MayLock() || !m_inbox.strS3Region().empty();
        bool fLocking = false;  // take the lock before each read
        BoxFileLock lock(m_inbox, strPath, strBoxName);

        WaitBound weakWait(kMaxWeakWait, kMaxWeakPauses, kWeakFloor);
        // After a write of ours the next read settles what became of it:
        // fWritten after a 2xx, fMaybe after a write whose answer never came.
        bool fWritten = false;
        bool fMaybe = false;
        std::string strWhyMaybe;
        std::string strTagWrittenOn;
        bool fWrittenOnTag = false;  // the last write was conditional on a tag, and not locked
        int iBadReads = 0;
        bool fRead = false;
        auto Result = [&fRead](UpdateOutcome outcome, const std::string& strWhy = {},
                               bool fWritten = false) {
            UpdateResult result = parvane::Result(outcome, strWhy, fWritten);
            result.fRead = fRead;
            return result;
        };
        auto unconfirmed = [&](const std::string& strWhy) {
            return Result(
                UpdateOutcome::Unknown,
                "The box file of " + strBox +
                    (fWritten ? " was saved, but it could not be read back to confirm the change ("
                              : " may have been saved, but that could not be confirmed (") +
                    Clause(strWhy) + ")");
        };
        // Takes the lock, waiting out another client's (423); nothing when
        // held or when the write is to go without it, the failure otherwise.
        auto takeLock = [&]() -> std::optional<UpdateResult> {
            for (;;) {
                const HttpResponse locked = lock.Take();
                if (lock.Held()) return std::nullopt;
                if (lock.GrantedWithoutToken()) {
                    // A lock we cannot name in a write is no use, and every
                    // further one would be left behind: none on this server
                    // for the rest of the run, said once (the root is then
                    // known to have none).
                    m_inbox.NoteLocksOffered(m_inbox.strServerRoot(), false);
                    m_inbox.Desktop().prompts.MsgBox(
                        "The server granted a lock on the box file of " + strBox +
                            " but sent no lock token that can be used. Box files are changed "
                            "without locks on this server until the program is started again; "
                            "a lock the server keeps meanwhile can make this change wait or fail.",
                        kMsgTitle);
                    fLocking = false;
                    return std::nullopt;
                }
                if (locked.iStatus == 423 && Answered(locked)) {
                    if (waitOutLock()) continue;
                    const auto iSeconds =
                        std::chrono::duration_cast<std::chrono::seconds>(lockWait.Spent()).count();
                    return Result(UpdateOutcome::Failed,
                                  "Could not save the box file of " + strBox +
                                      ": another client kept it locked for more than " +
                                      std::to_string(std::max<long long>(iSeconds, 1)) + " s (" +
                                      DescribeTransferFailure(locked) +
                                      " every time). Please try again later");
                } else if (m_policy.IsTransient(locked, true)) {
                    if (waitOutTransient(locked)) continue;
                } else if (!Answered(locked)) {
                    return Result(UpdateOutcome::Failed, "Could not lock the box file of " +
                                                             strBox + ": " +
                                                             DescribeTransferFailure(locked));
                } else {
                    // Refused for another reason (405, 501: a server that
                    // lists locks but cannot keep them): the write goes
                    // unlocked, as on a server without locks.
                    fLocking = false;
                    return std::nullopt;
                }
                return Result(UpdateOutcome::Failed, "Could not save the box file of " + strBox +
                                                         ": " + DescribeTransferFailure(locked) +
                                                         " every time");
            }
        };
        for (;;) {
            if (fLocking && !lock.Held() && !fWritten && !fMaybe) {
                if (std::optional<UpdateResult> failed = takeLock()) return *failed;
            }
            lock.KeepFresh();
            HttpResponse read = m_inbox.FetchDocument(strPath);
            if (m_policy.IsTransient(read, false)) {
                if (waitOutTransient(read)) continue;
                if (fWritten || fMaybe) return unconfirmed(DescribeTransferFailure(read));
                return Result(UpdateOutcome::Failed,
                              "The box file of " + strBox + " could not be read: " +
                                  DescribeTransferFailure(read) + " every time it was asked for");
            }
            XmlDocument xmlBox;
            const bool fAnswered = read.IsOK();
            if (!fAnswered || read.strBody.empty() || !xmlBox.LoadXML(read.strBody) ||
                !xmlBox.Parsed()) {
                // A read that races with another client's write can come back
                // torn (Apache sizes its answer before it opens the file it
                // sends), so a text that does not parse is read again before
                // it is believed; after our own write, so is a failed read.
                const bool fSettling = fWritten || fMaybe;
                const bool fAgain = fAnswered || (fSettling && !read.fTimedOut && !read.fCancelled);
                if (fAgain && ++iBadReads < kMaxBadReads) {
                    backOff();
                    continue;
                }
                if (fSettling) {
                    return unconfirmed(fAnswered ? std::string("what came back is not a box file")
                                                 : DescribeTransferFailure(read));
                }
                if (!fAnswered)
                    return Result(UpdateOutcome::Failed, ReadFailure(m_policy, read, strBoxName));
                return Result(UpdateOutcome::Failed,
                              "The box file of " + strBox + " is not a box file");
            }
            fRead = true;
            XmlElement documents = xmlBox.SelectFirstAnywhere("documents");
            if (!documents) {
                if (fWritten || fMaybe) return unconfirmed("what came back has no documents list");
                return Result(UpdateOutcome::Failed,
                              "The box file of " + strBox + " has no documents list");
            }
            if (fWritten || fMaybe) {
                if (change.holds(documents)) return Result(UpdateOutcome::Done, {}, true);
                if (fMaybe) {
                    // Not there. When the file is still the one we wrote on,
                    // our write was plainly not stored; otherwise someone
                    // wrote after us. Either way the file does not hold it.
                    return Result(UpdateOutcome::Failed, "Could not save the box file of " +
                                                             strBox + ": " + Clause(strWhyMaybe));
                }
                // Servers that take If-Match and ignore it let another
                // writer's PUT overwrite ours: write again when ours is gone.
                // A writer that read before ours could only have written
                // over it with a stale tag, which a store that keeps its
                // conditions refuses (412): said once per root that this
                // one cannot guarantee concurrent sends.
                if (fWrittenOnTag && m_inbox.NoteIgnoredCondition(m_inbox.strServerRoot())) {
                    m_inbox.Desktop().prompts.MsgBox(
                        "The server accepted a conditional write of the box file of " + strBox +
                            " that it should have refused (another client's change went over "
                            "ours although its version was out of date). This server cannot "
                            "guarantee concurrent sends: the change is written again, but "
                            "changes made at the same moment can be lost. Use a server that "
                            "honours If-Match, or offers WebDAV locks.",
                        kMsgTitle);
                }
                if (++iConflicts >= m_policy.MaxConflicts()) break;
                fWritten = false;
                lock.Release();
                backOff();
                continue;
            }

            std::string strWhyNot;
            const ChangeVerdict verdict = change.apply(documents, strWhyNot);
            if (verdict == ChangeVerdict::Refuse) return Result(UpdateOutcome::Refused, strWhyNot);
            if (verdict == ChangeVerdict::Nothing) return Result(UpdateOutcome::Done);

            if (!fLockSettled) {
                fLockSettled = true;
                fLocking = BoxFileLock::IsOffered(m_inbox, strPath);
                if (fLocking) {
                    if (std::optional<UpdateResult> failed = takeLock()) return *failed;
                    // Read again under the lock: that read is the one written on.
                    if (lock.Held()) continue;
                }
            }

            std::string strIfMatch = m_policy.IfMatchFor(read.strETag);
            // Under the lock the tag does not matter: nobody else can write.
            if (strIfMatch.empty() && !lock.Held() && m_policy.IsWeakTag(read.strETag)) {
                if (const std::optional<milliseconds> pause = weakWait.Next(
                        milliseconds(std::uniform_int_distribution<int>(150, 300)(rng)))) {
                    wait(*pause);
                    continue;
                }
                // A server whose tags stay weak is treated as one without
                // tags: the plain PUT, still checked by the read-back.
            }

            HttpRequest request;
            request.strMethod = "PUT";
            request.strURL = strPath;
            request.strBody = xmlBox.Xml();
            request.strIfMatch = strIfMatch;  // empty: a server without tags gets the plain PUT
            lock.KeepFresh();
            if (lock.Held()) request.vecHeaders.push_back(lock.IfHeader());
            strTagWrittenOn = read.strETag;
            fWrittenOnTag = !strIfMatch.empty() && !lock.Held();
            const auto putStarted = Clock::now();
            HttpResponse written = m_inbox.PutDocument(std::move(request));
            const auto putTook =
                std::chrono::duration_cast<milliseconds>(Clock::now() - putStarted);
            if (m_policy.IsLostRace(written)) {
                // Also a lock that expired meanwhile: taken again.
                if (++iConflicts >= m_policy.MaxConflicts()) break;
                lock.Release();
                backOff();
                continue;
            }
            if (m_policy.IsTransient(written, true)) {
                // A status line that says it was not done: made again from
                // a fresh read, under a fresh lock.
                lock.Release();
                if (waitOutTransient(written)) continue;
                return Result(UpdateOutcome::Failed, "Could not save the box file of " + strBox +
                                                         ": " + DescribeTransferFailure(written) +
                                                         " every time");
            }
            if (!Answered(written)) {
                // No answer: it may or may not have been stored. The next
                // read settles it.
                fMaybe = true;
                strWhyMaybe = DescribeTransferFailure(written);
                iBadReads = 0;
                continue;
            }
            if (!written.IsSuccess()) {
                return Result(UpdateOutcome::Failed, "Could not save the box file of " + strBox +
                                                         ": " + DescribeWriteFailure(written));
            }
            fWritten = true;
            iBadReads = 0;
            // Apache tests If-Match before it takes the body, without a lock:
            // two writers holding the same tag can both pass, and the later
            // rename wins. A short pause lets such a racing write land before
            // the read-back looks for ours. A racing write takes about as
            // long as ours did, so a loaded server is given longer.
            // No other write can be under way while we hold the lock.
            if (!lock.Held()) wait(std::clamp(putTook, kSettleBeforeReadBack, kMaxSettle));
        }
        return Result(UpdateOutcome::Failed,
                      "The box file of " + strBox +
                          " kept changing on the server; the change was not saved. "
                          "Please try again");
    } catch (const std::exception& e) {
        return Result(UpdateOutcome::Failed,
                      "The box file of " + strBox + " could not be updated: " + e.what());
    }
}

UpdateResult BoxFileStore::ConfirmNotListed(const std::string& strBoxName,
                                            const std::string& strDocName) {
    BoxChange check;
    check.apply = [strDocName](XmlElement& documents, std::string& strWhy) {
        if (!ListsDocument(documents, strDocName)) return ChangeVerdict::Nothing;
        strWhy = "The box file lists " + Quoted(strDocName);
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
