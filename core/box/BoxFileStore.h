// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a box file is changed. Every operation that lists, re-marks or
// takes out an entry (sending, opening, moving, taking a document back, and
// UpdateDocStatus itself) hands the store a change; the store reads the file
// with its tag, lets the change decide on the entries as they stand on the
// server at that moment, writes conditionally, retries what the server says
// it did not do, reads back, and says exactly what became of it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "box/BoxSession.h"
#include "net/Inet.h"
#include "net/ServerPolicy.h"
#include "xml/Xml.h"
#include "xml/XmlTextEdits.h"

namespace parvane {

// What a change decides, given the documents list of the file as just read.
enum class ChangeVerdict {
    Write,    // the list was changed in place: write the file
    Nothing,  // the file is already as wanted, the list left as it was: nothing to write
    Refuse,   // the file does not allow the change (the change says why)
};

struct BoxChange {
    // Changes documents in place and decides. It runs again on every fresh
    // read, so it must depend on nothing but the file it is given. A change
    // that also says itself in edits (ApplyStatus with them, and no other
    // change to the tree) has only those written into the text as read;
    // one that records none has the file written whole.
    std::function<ChangeVerdict(XmlElement& documents, std::string& strWhy, XmlTextEdits& edits)>
        apply;
    // Whether a file read back holds the change.
    std::function<bool(const XmlElement& documents)> holds;
};

enum class UpdateOutcome {
    Done,     // written and confirmed by a read-back, or nothing to write
    Refused,  // the change refused on the file as read: nothing written
    Failed,   // not written, and known not to be
    Unknown,  // written or maybe written, but it could not be confirmed
};

struct UpdateResult {
    bool fDone = false;
    std::string strWhy;  // for the user: one or a few sentences, one period at the end
    UpdateOutcome outcome = UpdateOutcome::Failed;
    bool fWritten = false;  // Done by a write of ours (not "nothing to write")
    bool fRead = false;     // the file was read as a box file at least once
    explicit operator bool() const { return fDone; }
};

// A box file as an update read it and left it, unchanged: the next update
// of that box through the same store asks for it with its tag, and a 304
// spares the body and the parse.
struct KnownBoxFile {
    std::string strBoxName;
    HttpResponse read;    // the answer's headers and tag, without the body
    XmlDocument xml;      // not parsed when let go (BoxFileStore::LetGoOfParse)
    std::string strText;  // the body, parsed into xml
};

class BoxFileStore {
public:
    // With the session's policy, or the usual server's when it has none.
    explicit BoxFileStore(BoxSession& session);
    BoxFileStore(BoxSession& session, const ServerPolicy& policy);

    // Reads the box file of strBoxName, applies the change and writes it,
    // within a bound of a few seconds.
    UpdateResult Update(const std::string& strBoxName, const BoxChange& change);

    // Reads the box file as it stands (a check before a send), the answer
    // as the server gave it. A box file is kept for the next update of that
    // box through this store, which starts from it instead of reading again;
    // its body then goes with it, and Knows tells so.
    HttpResponse Look(const std::string& strBoxName);
    bool Knows(const std::string& strBoxName) const {
        return m_known && m_known->strBoxName == strBoxName;
    }
    // Keeps only the text of the file kept: the next update parses it
    // again instead of holding the parse meanwhile (a box of 100,000
    // entries holds some 25 MB parsed against 5 MB of text), still without
    // asking the server again. For a long wait before that update: a large
    // document's upload, a question to the user.
    void LetGoOfParse();
    // Starts from a file read elsewhere moments ago, as Look would have
    // read it (the command line's refresh before an open's mark).
    void StartFrom(KnownBoxFile known) { m_known = std::move(known); }

    // Whether the box file lists an entry of that name, as read now: Done
    // when it does not, Refused when it does, Failed or Unknown when the
    // file could not be read. Writes nothing.
    UpdateResult ConfirmNotListed(const std::string& strBoxName, const std::string& strDocName);

    static const ServerPolicy& DefaultPolicy();
    // The policy for the session's kind of root: an object store with the
    // S3 API, or a web server.
    static const ServerPolicy& PolicyFor(const BoxSession& session);

private:
    BoxSession& m_session;
    const ServerPolicy& m_policy;
    // The last file read and left unchanged (a check before a move).
    std::optional<KnownBoxFile> m_known;
};

// Ready-made changes.
namespace changes {
// The entries of that name out and, unless removing, one at the end with
// the mark: UpdateDocStatus's change, always written.
BoxChange Status(const std::string& strDocName, bool fRemove, bool fNew);
// As Status, but refused when the file no longer lists the name.
BoxChange StatusOfListed(const std::string& strDocName, bool fNew, const std::string& strWhyNot);
// Takes the entries of that name out; nothing to write when there is none.
BoxChange Remove(const std::string& strDocName);
// Writes nothing: refused when the file does not list the name.
BoxChange RequireListed(const std::string& strDocName, const std::string& strWhyNot);
}  // namespace changes

}  // namespace parvane
