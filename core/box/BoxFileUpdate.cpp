// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/BoxFileUpdate.h"

#include <curl/curl.h>

#include <algorithm>
#include <utility>

#include "Translation.h"
#include "Utils.h"
#include "box/BoxFile.h"
#include "net/Md5.h"
#include "net/TransferFailure.h"
#include "net/inetUtils.h"

namespace parvane {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A change that another client wrote between our read and our write would be
// lost by a plain PUT, so the write is conditional on the tag of the read and
// retried from a fresh read when the file changed meanwhile. These bound it.
constexpr int kMaxBadReads = 3;    // reads that gave no box file
constexpr int kMaxTransient = 16;  // "not now" answers (423, 429, 503, a short body...)
// All the waiting for "not now" answers, Retry-After included: a server that
// says "locked" for ever gets a reported failure within a few seconds.
constexpr milliseconds kTransientBudget(4000);
constexpr milliseconds kTransientFloor(10);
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

std::string Unquoted(const std::string& str) {
    if (str.size() >= 2 && str.front() == '"' && str.back() == '"')
        return str.substr(1, str.size() - 2);
    return str;
}

std::string ReadFailure(const ServerPolicy& policy, const HttpResponse& response,
                        const std::string& strBoxName) {
    if (response.AnsweredWith(404)) {
        return Tr("There is no box \"%1\" on the server", {strBoxName});
    }
    const std::string strRefusal = policy.DescribeRefusal(response);
    return Tr("Could not read the box file of \"%1\": %2",
              {strBoxName, strRefusal.empty() ? DescribeTransferFailure(response) : strRefusal});
}

// The ceiling of a randomized pause that doubles with each step from iBase,
// up to iCap.
int Doubled(int iBase, int iSteps, int iMaxSteps, int iCap) {
    return std::min(iCap, iBase << std::min(iSteps, iMaxSteps));
}

// A parse for reading drops the white space between the nodes inside an
// entry with markup inside, and with it the name the whole file gives it:
// such a file is decided on the whole parse.
void ParseWholeWhereNamesDiffer(std::optional<XmlDocument>& xml, XmlElement& documents,
                                const std::string& strText) {
    if (!documents || NamesReadAlike(documents)) return;
    XmlDocument whole;
    if (!whole.LoadXML(strText)) return;
    xml.emplace(std::move(whole));
    documents = xml->SelectFirstAnywhere("documents");
}

}  // namespace

BoxFileUpdate::BoxFileUpdate(BoxSession& session, const ServerPolicy& policy,
                             const std::string& strBoxName, const BoxChange& change,
                             std::optional<KnownBoxFile>* pKnown)
    : m_session(session),
      m_policy(policy),
      m_strBoxName(strBoxName),
      m_change(change),
      m_strPath(session.GetFullBoxConfigPath(strBoxName)),
      m_rng(std::random_device{}()),
      m_transient(kTransientBudget, kMaxTransient, kTransientFloor),
      // Another client's lock is held for one change at a time, a few
      // requests long: every 423 to our LOCK means that someone is getting
      // on, and several clients queue on one box file. They are waited out
      // with short randomized pauses; a lock still there after a while is
      // more likely one left by a client that went away, which ends when its
      // timeout does, so the pauses grow. The budget covers the whole life
      // of such a lock.
      m_lockWait(policy.LockWaitBudget(), static_cast<int>(policy.LockWaitBudget() / kLockFloor),
                 kLockFloor),
      m_weakWait(kMaxWeakWait, kMaxWeakPauses, kWeakFloor),
      m_fLockSettled(!policy.MayLock() || !session.strS3Region().empty()),
      m_lock(session, m_strPath, strBoxName),
      m_pKnown(pKnown) {}

UpdateResult BoxFileUpdate::Run() {
    for (;;) {
        Flow flow = LockBeforeRead();
        if (flow == Flow::On) flow = Read();
        if (flow == Flow::On) flow = Settling() ? ReadBack() : Decide();
        if (flow == Flow::On) flow = Write();
        if (flow == Flow::On) Settle();
        if (flow == Flow::End) {
            // Given back at once: the other writers wait on it, not on the
            // parsed file being freed.
            m_lock.Release();
            return *m_end;
        }
    }
}

// --- The phases

BoxFileUpdate::Flow BoxFileUpdate::LockBeforeRead() {
    if (m_fLocking && !m_lock.Held() && !Settling()) {
        if (std::optional<UpdateResult> failed = TakeLock()) return End(*failed);
    }
    return Flow::On;
}

BoxFileUpdate::Flow BoxFileUpdate::Read() {
    m_lock.KeepFresh();
    if (Settling() && TagMovedUnderLock()) return End(Result(UpdateOutcome::Done, {}, true));
    if (std::optional<KnownBoxFile> known = TakeKnown()) {
        // As an earlier update read it, moments ago: a write made on it goes
        // on its tag, and under the lock the file is asked for again, so a
        // change made meanwhile is never written over.
        m_read = std::move(known->read);
        m_strText = std::move(known->strText);
        m_fRead = true;
        // A parse let go is made again from the text kept: it parsed once.
        if (known->xml.Parsed()) {
            m_xmlBox.emplace(std::move(known->xml));
        } else {
            m_xmlBox.emplace();
            if (!m_xmlBox->LoadXML(m_strText, XmlKeep::Content) || !m_xmlBox->Parsed())
                return Flow::Again;
        }
        m_documents = m_xmlBox->SelectFirstAnywhere("documents");
        ParseWholeWhereNamesDiffer(m_xmlBox, m_documents, m_strText);
        m_fFromKnown = true;
        if (m_documents) return Flow::On;
        return Flow::Again;
    }
    m_fFromKnown = false;
    FetchOptions options;
    options.strIfNoneMatch = std::exchange(m_strRecheckTag, {});
    m_read = m_session.FetchDocument(m_strPath, options);
    // A verdict on the known file stands only on the 304 that confirms it.
    if (options.strIfNoneMatch.empty() || !m_read.AnsweredWith(304)) m_knownVerdict.reset();
    if (!options.strIfNoneMatch.empty() && m_read.AnsweredWith(304)) {
        m_read.strETag = options.strIfNoneMatch;
        m_fUnchanged = true;
        return Flow::On;
    }
    const HttpResponse& read = m_read;
    if (m_policy.IsTransient(read, false)) {
        if (WaitOutTransient(read)) return Flow::Again;
        if (Settling()) return End(Unconfirmed(DescribeTransferFailure(read)));
        return End(Result(UpdateOutcome::Failed,
                          Tr("The box file of \"%1\" could not be read: %2 every time it was "
                             "asked for",
                             {Box(), DescribeTransferFailure(read)})));
    }
    m_xmlBox.emplace();
    const bool fAnswered = read.IsOK();
    if (!fAnswered || read.strBody.empty() || !m_xmlBox->LoadXML(read.strBody, XmlKeep::Content) ||
        !m_xmlBox->Parsed()) {
        // A read that races with another client's write can come back torn
        // (Apache sizes its answer before it opens the file it sends), so a
        // text that does not parse is read again before it is believed;
        // after our own write, so is a failed read.
        const bool fAgain = fAnswered || (Settling() && !read.fTimedOut && !read.fCancelled);
        if (fAgain && ++m_iBadReads < kMaxBadReads) {
            BackOffConflict();
            return Flow::Again;
        }
        if (Settling()) {
            return End(Unconfirmed(fAnswered ? Tr("what came back is not a box file")
                                             : DescribeTransferFailure(read)));
        }
        if (!fAnswered)
            return End(Result(UpdateOutcome::Failed, ReadFailure(m_policy, read, m_strBoxName)));
        return End(
            Result(UpdateOutcome::Failed, Tr("The box file of \"%1\" is not a box file", {Box()})));
    }
    m_fRead = true;
    m_strText = std::move(m_read.strBody);
    m_read.strBody.clear();
    m_documents = m_xmlBox->SelectFirstAnywhere("documents");
    ParseWholeWhereNamesDiffer(m_xmlBox, m_documents, m_strText);
    if (!m_documents) {
        if (Settling()) return End(Unconfirmed(Tr("what came back has no documents list")));
        return End(Result(UpdateOutcome::Failed,
                          Tr("The box file of \"%1\" has no documents list", {Box()})));
    }
    return Flow::On;
}

BoxFileUpdate::Flow BoxFileUpdate::Decide() {
    // The file is the one the change was made on: it stands as decided.
    if (std::exchange(m_fUnchanged, false)) {
        if (const std::optional<KnownVerdict> known = std::exchange(m_knownVerdict, {}))
            return EndWith(known->verdict, known->strWhy);
        return Flow::On;
    }
    std::string strWhyNot;
    m_edits.Clear();
    m_edits.SetText(&m_strText);
    const ChangeVerdict verdict = m_change.apply(m_documents, strWhyNot, m_edits);
    // Nothing to write, or refused, on a file nobody asked the server about:
    // not a verdict to stand on. Asked again: where its tag names the
    // content, a 304 to it says the file is still that one, and the verdict
    // stands; otherwise it is decided again on the fresh read.
    if (verdict != ChangeVerdict::Write && std::exchange(m_fFromKnown, false)) {
        if (NamesContent(m_read)) {
            m_strRecheckTag = m_read.strETag;
            m_knownVerdict = KnownVerdict{verdict, strWhyNot};
        }
        return Flow::Again;
    }
    if (verdict != ChangeVerdict::Write) return EndWith(verdict, strWhyNot);

    if (!m_fLockSettled) {
        m_fLockSettled = true;
        m_fLocking = BoxFileLock::IsOffered(m_session, m_strPath);
        if (m_fLocking) {
            if (std::optional<UpdateResult> failed = TakeLock()) return End(*failed);
            // Read again under the lock: that read is the one written on.
            // When the tag names the content, a 304 to it says that the
            // read just made still holds, and costs no body.
            if (m_lock.Held()) {
                if (NamesContent(m_read)) m_strRecheckTag = m_read.strETag;
                return Flow::Again;
            }
        }
    }

    // Under the lock the tag does not matter: nobody else can write.
    if (m_policy.IfMatchFor(m_read.strETag).empty() && !m_lock.Held() &&
        m_policy.IsWeakTag(m_read.strETag)) {
        std::uniform_int_distribution<int> span(150, 300);
        if (const std::optional<milliseconds> pause = m_weakWait.Next(milliseconds(span(m_rng)))) {
            Wait(*pause);
            return Flow::Again;
        }
        // A server whose tags stay weak is treated as one without tags: the
        // plain PUT, still checked by the read-back.
    }
    return Flow::On;
}

BoxFileUpdate::Flow BoxFileUpdate::Write() {
    HttpRequest request;
    request.strMethod = "PUT";
    request.strURL = m_strPath;
    request.strBody = TextToWrite();
    // Empty: a server without tags gets the plain PUT.
    request.strIfMatch = m_policy.IfMatchFor(m_read.strETag);
    m_lock.KeepFresh();
    if (m_lock.Held()) request.vecHeaders.push_back(m_lock.IfHeader());
    m_fWrittenOnTag = !request.strIfMatch.empty() && !m_lock.Held();
    const std::string strDigest = m_policy.TagIsDigest() ? Md5Hex(request.strBody) : std::string();
    const auto putStarted = Clock::now();
    HttpResponse written = m_session.PutDocument(std::move(request));
    m_putTook = std::chrono::duration_cast<milliseconds>(Clock::now() - putStarted);
    if (m_policy.IsLostRace(written)) {
        // Also a lock that expired meanwhile: taken again.
        if (++m_iConflicts >= m_policy.MaxConflicts()) return End(KeptChanging());
        m_lock.Release();
        BackOffConflict();
        return Flow::Again;
    }
    if (m_policy.IsTransient(written, true)) {
        // A status line that says it was not done: made again from a fresh
        // read, under a fresh lock.
        m_lock.Release();
        if (WaitOutTransient(written)) return Flow::Again;
        return End(
            Result(UpdateOutcome::Failed, Tr("Could not save the box file of \"%1\": %2 every time",
                                             {Box(), DescribeTransferFailure(written)})));
    }
    if (!written.Answered()) {
        // No answer: it may or may not have been stored. The next read
        // settles it.
        m_fMaybe = true;
        m_strWhyMaybe = DescribeTransferFailure(written);
        m_iBadReads = 0;
        return Flow::Again;
    }
    if (!written.IsSuccess()) {
        return End(Result(UpdateOutcome::Failed, Tr("Could not save the box file of \"%1\": %2",
                                                    {Box(), DescribeWriteFailure(written)})));
    }
    m_fWritten = true;
    m_fHeadAsked = false;
    m_iBadReads = 0;
    // The store holds exactly our bytes, and no other write passed with the
    // tag ours was made on (the lock, or a condition tested with the write):
    // nothing a read-back could add.
    if (!strDigest.empty() && Unquoted(written.strETag) == strDigest &&
        (m_lock.Held() || (m_fWrittenOnTag && m_policy.IsConditionAtomic()))) {
        return End(Result(UpdateOutcome::Done, {}, true));
    }
    // Under the lock nobody else writes: a server that answers the PUT with
    // a strong tag is read back with it, and a 304 confirms without a body.
    if (m_lock.Held() && !written.strETag.empty() && !m_policy.IsWeakTag(written.strETag)) {
        m_strRecheckTag = written.strETag;
    }
    return Flow::On;
}

void BoxFileUpdate::Settle() {
    // Apache tests If-Match before it takes the body, without a lock: two
    // writers holding the same tag can both pass, and the later rename wins.
    // A short pause lets such a racing write land before the read-back looks
    // for ours. A racing write takes about as long as ours did, so a loaded
    // server is given longer. No other write can be under way while we hold
    // the lock, nor pass the same tag where the condition is atomic.
    if (m_lock.Held() || (m_fWrittenOnTag && m_policy.IsConditionAtomic())) return;
    Wait(std::clamp(m_putTook, kSettleBeforeReadBack, kMaxSettle));
}

BoxFileUpdate::Flow BoxFileUpdate::ReadBack() {
    if (std::exchange(m_fUnchanged, false) || m_change.holds(m_documents))
        return End(Result(UpdateOutcome::Done, {}, true));
    if (m_fMaybe) {
        // Not there. When the file is still the one we wrote on, our write
        // was plainly not stored; otherwise someone wrote after us. Either
        // way the file does not hold it.
        return End(Result(UpdateOutcome::Failed, Tr("Could not save the box file of \"%1\": %2",
                                                    {Box(), Clause(m_strWhyMaybe)})));
    }
    // Servers that take If-Match and ignore it let another writer's PUT
    // overwrite ours: write again when ours is gone. A writer that read
    // before ours could only have written over it with a stale tag, which a
    // store that keeps its conditions refuses (412): said once per root that
    // this one cannot guarantee concurrent sends.
    if (m_fWrittenOnTag && m_session.NoteIgnoredCondition(m_session.strServerRoot())) {
        m_session.Desktop().prompts.MsgBox(
            Tr("The server accepted a conditional write of the box file of \"%1\" that it "
               "should have refused (another client's change went over ours although its "
               "version was out of date). This server cannot guarantee concurrent sends: the "
               "change is written again, but changes made at the same moment can be lost. Use a "
               "server that honours If-Match, or offers WebDAV locks.",
               {Box()}),
            kMsgTitle);
    }
    if (++m_iConflicts >= m_policy.MaxConflicts()) return End(KeptChanging());
    m_fWritten = false;
    m_lock.Release();
    BackOffConflict();
    return Flow::Again;
}

bool BoxFileUpdate::NamesContent(const HttpResponse& read) const {
    if (read.strETag.empty() || m_policy.IsWeakTag(read.strETag)) return false;
    // A tag made of the modification second and the size (nginx) stays the
    // same for a rewrite of the same size within that second: a file
    // changed in the second it was read in is read again in full.
    std::string strModified;
    std::string strDate;
    if (!FindHeader(read.strHeader, "Last-Modified", &strModified)) return true;
    if (!FindHeader(read.strHeader, "Date", &strDate)) return false;
    const time_t iModified = curl_getdate(strModified.c_str(), nullptr);
    const time_t iDate = curl_getdate(strDate.c_str(), nullptr);
    return iModified >= 0 && iDate >= 0 && iDate - iModified >= 1;
}

std::optional<KnownBoxFile> BoxFileUpdate::TakeKnown() {
    if (m_pKnown == nullptr || !*m_pKnown || (*m_pKnown)->strBoxName != m_strBoxName ||
        Settling() || m_fRead || !m_strRecheckTag.empty())
        return std::nullopt;
    return std::exchange(*m_pKnown, std::nullopt);
}

void BoxFileUpdate::Keep() {
    if (m_pKnown == nullptr || !m_xmlBox || m_read.strETag.empty()) return;
    m_read.strBody.clear();
    m_read.strBody.shrink_to_fit();
    *m_pKnown =
        KnownBoxFile{m_strBoxName, std::move(m_read), std::move(*m_xmlBox), std::move(m_strText)};
    m_xmlBox.reset();
}

std::string ChangedBoxText(const XmlDocument& read, std::string& strText, const XmlTextEdits& edits,
                           const BoxChange& change, bool* pfEdited) {
    if (pfEdited) *pfEdited = false;
    // Only into a text the nodes' places are known in, and one without a
    // carriage return (a raw one is read as a line feed, so the entry put
    // in would not end its lines as the others do): else written whole.
    if (edits.Usable() && read.ReadAsUtf8() && strText.find('\r') == std::string::npos) {
        if (edits.ApplyInPlace(strText)) {
            if (pfEdited) *pfEdited = true;
            // No copy of a large text: it is not needed after the write.
            return std::exchange(strText, {});
        }
    }
    // The tree as read for deciding keeps no white space between elements:
    // the whole file is read again with all of it and changed the same way
    // (a change depends on nothing but the file), and written.
    XmlDocument whole;
    if (!whole.LoadXML(strText)) return read.Xml();
    XmlElement documents = whole.SelectFirstAnywhere("documents");
    if (!documents) return read.Xml();
    std::string strWhy;
    XmlTextEdits none;
    change.apply(documents, strWhy, none);
    return whole.Xml();
}

std::string BoxFileUpdate::TextToWrite() {
    // Whatever comes of the write, the file is read again: the text as read
    // may go with it.
    return ChangedBoxText(*m_xmlBox, m_strText, m_edits, m_change);
}

bool BoxFileUpdate::TagMovedUnderLock() {
    if (!m_fWritten || m_fHeadAsked || !m_lock.Held() || !m_strRecheckTag.empty() ||
        m_read.strETag.empty())
        return false;
    m_fHeadAsked = true;
    FetchOptions options;
    options.fHeadOnly = true;
    const HttpResponse head = m_session.FetchDocument(m_strPath, options);
    // Weak or strong says when the file was written, not what it holds.
    auto bare = [](const std::string& strTag) {
        return strTag.rfind("W/", 0) == 0 ? strTag.substr(2) : strTag;
    };
    return head.IsOK() && !head.strETag.empty() && bare(head.strETag) != bare(m_read.strETag);
}

BoxFileUpdate::Flow BoxFileUpdate::EndWith(ChangeVerdict verdict, const std::string& strWhyNot) {
    if (verdict == ChangeVerdict::Refuse) return End(Result(UpdateOutcome::Refused, strWhyNot));
    Keep();
    return End(Result(UpdateOutcome::Done));
}

// --- The lock and the waits

std::optional<UpdateResult> BoxFileUpdate::TakeLock() {
    for (;;) {
        const HttpResponse locked = m_lock.Take();
        if (m_lock.Held()) return std::nullopt;
        if (m_lock.GrantedWithoutToken()) {
            // A lock we cannot name in a write is no use, and every further
            // one would be left behind: none on this server for the rest of
            // the run, said once (the root is then known to have none).
            m_session.NoteLocksOffered(m_session.strServerRoot(), false);
            m_session.Desktop().prompts.MsgBox(
                Tr("The server granted a lock on the box file of \"%1\" but sent no lock token "
                   "that can be used. Box files are changed without locks on this server until "
                   "the program is started again; a lock the server keeps meanwhile can make "
                   "this change wait or fail.",
                   {Box()}),
                kMsgTitle);
            m_fLocking = false;
            return std::nullopt;
        }
        if (locked.AnsweredWith(423)) {
            if (WaitOutLock()) continue;
            const auto iSeconds =
                std::chrono::duration_cast<std::chrono::seconds>(m_lockWait.Spent()).count();
            return Result(UpdateOutcome::Failed,
                          Tr("Could not save the box file of \"%1\": another client kept it "
                             "locked for more than %2 s (%3 every time). Please try again later",
                             {Box(), std::to_string(std::max<long long>(iSeconds, 1)),
                              DescribeTransferFailure(locked)}));
        }
        if (m_policy.IsTransient(locked, true)) {
            if (WaitOutTransient(locked)) continue;
            return Result(UpdateOutcome::Failed,
                          Tr("Could not save the box file of \"%1\": %2 every time",
                             {Box(), DescribeTransferFailure(locked)}));
        }
        if (!locked.Answered()) {
            return Result(UpdateOutcome::Failed, Tr("Could not lock the box file of \"%1\": %2",
                                                    {Box(), DescribeTransferFailure(locked)}));
        }
        // Refused for another reason (405, 501: a server that lists locks
        // but cannot keep them): the write goes unlocked, as on a server
        // without locks.
        m_fLocking = false;
        return std::nullopt;
    }
}

bool BoxFileUpdate::WaitOutTransient(const HttpResponse& response) {
    // As long as the server asked, within the cap, else a randomized
    // back-off that grows.
    milliseconds span = m_policy.RetryAfter(response);
    if (span.count() == 0) {
        std::uniform_int_distribution<int> draw(10, Doubled(25, m_transient.Pauses() + 1, 4, 400));
        span = milliseconds(draw(m_rng));
    }
    const std::optional<milliseconds> pause = m_transient.Next(span);
    if (!pause) return false;
    Wait(*pause);
    return true;
}

bool BoxFileUpdate::WaitOutLock() {
    const int iFloor = static_cast<int>(kLockFloor.count());
    const int iCeiling =
        m_lockWait.Spent() < kLockQueueing ? Doubled(iFloor, m_lockWait.Pauses(), 2, 200) : 500;
    std::uniform_int_distribution<int> draw(iFloor, iCeiling);
    const std::optional<milliseconds> pause = m_lockWait.Next(milliseconds(draw(m_rng)));
    if (!pause) return false;
    Wait(*pause);
    return true;
}

void BoxFileUpdate::BackOff(int iFloor, int iCeiling) {
    std::uniform_int_distribution<int> draw(iFloor, iCeiling);
    Wait(milliseconds(draw(m_rng)));
}

void BoxFileUpdate::BackOffConflict() { BackOff(10, Doubled(20, m_iConflicts, 4, 320)); }

void BoxFileUpdate::Wait(milliseconds span) { WaitWithEvents(m_session.Desktop().pump, span); }

// --- Results

BoxFileUpdate::Flow BoxFileUpdate::End(UpdateResult result) {
    m_end = std::move(result);
    return Flow::End;
}

UpdateResult BoxFileUpdate::Result(UpdateOutcome outcome, const std::string& strWhy,
                                   bool fWritten) const {
    UpdateResult result;
    result.outcome = outcome;
    result.fDone = outcome == UpdateOutcome::Done;
    if (!strWhy.empty()) result.strWhy = Sentence(strWhy);
    result.fWritten = fWritten;
    result.fRead = m_fRead;
    return result;
}

UpdateResult BoxFileUpdate::Unconfirmed(const std::string& strWhy) const {
    return Result(UpdateOutcome::Unknown,
                  m_fWritten ? Tr("The box file of \"%1\" was saved, but it could not be read "
                                  "back to confirm the change (%2)",
                                  {Box(), Clause(strWhy)})
                             : Tr("The box file of \"%1\" may have been saved, but that could "
                                  "not be confirmed (%2)",
                                  {Box(), Clause(strWhy)}));
}

UpdateResult BoxFileUpdate::KeptChanging() const {
    return Result(UpdateOutcome::Failed,
                  Tr("The box file of \"%1\" kept changing on the server; the change was not "
                     "saved. Please try again",
                     {Box()}));
}

std::string BoxFileUpdate::Box() const { return m_strBoxName; }

}  // namespace parvane
