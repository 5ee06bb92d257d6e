// SPDX-License-Identifier: GPL-3.0-or-later
// One change of one box file, from the first read to what became of it
// (BoxFileStore::Update). Each phase is a method; the loop in Run goes
// round them until one of them ends the update, and every bound on the
// number of tries and on the waiting lives here.
#pragma once

#include <chrono>
#include <optional>
#include <random>
#include <string>

#include "box/BoxFileLock.h"
#include "box/BoxFileStore.h"
#include "net/WaitBound.h"
#include "xml/Xml.h"

namespace parvane {

// The text to write for a change decided on a file as read: read, its parse
// (for reading or whole), strText the text it was parsed from, edits what
// change.apply said of it. The edits made in strText itself where they can
// say the change for certain, *pfEdited then true; else the file read whole
// again, changed the same way and written whole. Edited, strText is taken
// (left empty); else it stays as it was.
std::string ChangedBoxText(const XmlDocument& read, std::string& strText, const XmlTextEdits& edits,
                           const BoxChange& change, bool* pfEdited = nullptr);

class BoxFileUpdate {
public:
    // pKnown: a file an earlier update or a look left unchanged, taken as
    // the first read when it is of this box; an update that leaves the file
    // unchanged puts it there. May be null.
    BoxFileUpdate(BoxSession& session, const ServerPolicy& policy, const std::string& strBoxName,
                  const BoxChange& change, std::optional<KnownBoxFile>* pKnown = nullptr);
    BoxFileUpdate(const BoxFileUpdate&) = delete;
    BoxFileUpdate& operator=(const BoxFileUpdate&) = delete;

    UpdateResult Run();

private:
    // What a phase leaves to the loop: go on to the next phase, start the
    // round again from a fresh read, or stop with m_end.
    enum class Flow { On, Again, End };

    Flow LockBeforeRead();
    Flow Read();
    Flow Decide();
    Flow Write();
    Flow ReadBack();
    void Settle();

    // Takes the lock, waiting out another client's (423); nothing when held
    // or when the write is to go without it, the failure otherwise.
    std::optional<UpdateResult> TakeLock();
    // The "not now" answers and the others' lock: waited out unless their
    // bound is reached (false then).
    bool WaitOutTransient(const HttpResponse& response);
    bool WaitOutLock();
    // A pause drawn at random between iFloor and iCeiling ms, and waited.
    void BackOff(int iFloor, int iCeiling);
    void BackOffConflict();
    void Wait(std::chrono::milliseconds span);

    bool Settling() const { return m_fWritten || m_fMaybe; }
    Flow End(UpdateResult result);
    UpdateResult Result(UpdateOutcome outcome, const std::string& strWhy = {},
                        bool fWritten = false) const;
    UpdateResult Unconfirmed(const std::string& strWhy) const;
    UpdateResult KeptChanging() const;
    std::string Box() const;

    BoxSession& m_session;
    const ServerPolicy& m_policy;
    const std::string m_strBoxName;
    const BoxChange& m_change;
    const std::string m_strPath;
    std::minstd_rand m_rng;

    WaitBound m_transient;
    WaitBound m_lockWait;
    WaitBound m_weakWait;

    // Under the lock no other client writes between our read and our
    // read-back; a server without locks gets the conditional write and the
    // read-back alone. Whether to lock is settled when the first write is
    // due, so that a change with nothing to write costs one read, and a
    // server without locks is asked once per root.
    bool m_fLockSettled;
    bool m_fLocking = false;  // take the lock before each read
    BoxFileLock m_lock;

    // Whether a tag of a read names that content for sure, so that a 304 to
    // a later GET with it means the file is as read.
    bool NamesContent(const HttpResponse& read) const;
    // The known file when it is of this box and this is the first read.
    std::optional<KnownBoxFile> TakeKnown();
    void Keep();
    // After a write under the lock that gave no usable tag: a HEAD whose
    // tag is no longer the one written on tells the write is there.
    bool TagMovedUnderLock();

    // The file as this round read it. m_strRecheckTag: the next read asks
    // with it in If-None-Match, and a 304 leaves the file as read (and
    // changed) before; m_fUnchanged: so it did.
    std::string m_strRecheckTag;
    bool m_fUnchanged = false;
    std::optional<KnownBoxFile>* m_pKnown;
    bool m_fFromKnown = false;  // this round's file is the known one, not asked for
    // A verdict of nothing to do, or a refusal, on the known file, waiting
    // for the server to say the file is still that one (a 304).
    struct KnownVerdict {
        ChangeVerdict verdict;
        std::string strWhy;
    };
    std::optional<KnownVerdict> m_knownVerdict;
    // The end of an update with nothing to write (the file kept for the
    // next one) or refused.
    Flow EndWith(ChangeVerdict verdict, const std::string& strWhyNot);
    HttpResponse m_read;
    std::optional<XmlDocument> m_xmlBox;
    XmlElement m_documents;
    // The text m_xmlBox was parsed from, and the change said as edits of
    // it: a write of those alone is the file rewritten, at the cost of the
    // change.
    std::string m_strText;
    XmlTextEdits m_edits;
    std::string TextToWrite();

    // After a write of ours the next read settles what became of it:
    // m_fWritten after a 2xx, m_fMaybe after a write whose answer never came.
    bool m_fWritten = false;
    bool m_fMaybe = false;
    std::string m_strWhyMaybe;
    bool m_fWrittenOnTag = false;  // the last write was conditional on a tag, and not locked
    bool m_fHeadAsked = false;     // after the last write
    std::chrono::milliseconds m_putTook{0};
    int m_iConflicts = 0;
    int m_iBadReads = 0;
    bool m_fRead = false;
    std::optional<UpdateResult> m_end;
};

}  // namespace parvane
