// SPDX-License-Identifier: GPL-3.0-or-later
// Who sent a document and what it is: its information file (sender,
// description, owner) and its own headers (size, time), read once per
// arrival on the inbox's one transfer object and kept by name.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "box/BoxSession.h"
#include "lists/ListItems.h"

namespace parvane {

struct DocDetails {
    // An information file was read and parsed, and it is this document's
    // own (its file_name is the document's name); else only the size and
    // the time are known.
    bool fHasInfo = false;
    std::string strFileName;
    std::string strDescription;
    std::string strOwner;
    std::string strSender;
    std::int64_t iSize = -1;      // bytes, from Content-Length; -1 unknown
    std::int64_t iReceived = -1;  // Last-Modified, seconds since 1970 (UTC); -1 unknown
};

// An information file is a few hundred bytes; a longer answer is not one
// and is not read further.
constexpr std::int64_t kMaxInfoBytes = std::int64_t{64} * 1024;
// Characters of a value shown on screen before it is cut.
constexpr std::size_t kShownChars = 200;

// The four fields of a "document_info" document; none for an empty text,
// one that is not well-formed, or another root.
std::optional<DocDetails> ParseDocInfo(const std::string& strXml);

// A value as the screen shows it: control characters (C0, DEL, C1) taken
// out, line breaks and tabs made spaces, cut after iMaxChars characters
// (never inside one) with "…". Bytes that are not UTF-8 are left to the
// caller's decoder.
std::string ShownValue(const std::string& strValue, std::size_t iMaxChars = kShownChars);

// A Last-Modified value in seconds since 1970; -1 when it is none.
std::int64_t ParseHttpDate(const std::string& strDate);
// The time as "YYYY-MM-DDTHH:MM:SSZ"; "" for -1.
std::string FormatTimeUtc(std::int64_t iTime);

// The details of the documents of lvDocs, read only for what is shown or
// asked for, and kept on disk between runs. Nothing is fetched by itself:
// the owner calls FetchNext with the names in view when the inbox is idle
// (one document, two small requests, each call), or FetchNow for one it
// needs at once.
class DocDetailsCache {
public:
    // lvDocs is the list whose documents it reads, the session's own box.
    DocDetailsCache(BoxSession& session, const ListItems& lvDocs);

    // After a refresh that read the box, with what it changed: names that
    // left are forgotten; names new to the list, and listed ones sent anew
    // (opened, now new), wait to be read. A name kept from the last run
    // waits only when it was sent anew since. Costs what changed, or the
    // names kept from the last run when they are fewer.
    void AfterRefresh(const ListChanges& changes);

    // The details read for that name, or nullptr while they are not.
    const DocDetails* Find(const std::string& strName) const;
    bool IsPending(const std::string& strName) const;
    std::size_t PendingCount() const { return m_nWaiting + m_nUnread; }

    // Reads the details of the first of wanted (what the view shows) that
    // waits, the ones not tried yet first. False when none of them waits,
    // or the inbox is busy (a transfer waits, an operation runs).
    bool FetchNext(const std::vector<std::string>& wanted);
    // Reads that document's details now if they wait (with fAgain even if
    // not: a conditional read, on the tags they were read under); the
    // details, or nullptr when the name is not listed or could not be read.
    const DocDetails* FetchNow(const std::string& strName, bool fAgain = false);
    // Reads the details of the one that has waited longest, shown or not,
    // for a view that needs them all (a report sorted by sender); false
    // when none waits or the inbox is busy.
    bool FetchAnyWaiting();

    // The details kept on disk, in strFile, for the box strOwner (the own
    // box's address), in the place of any known (the own box changed): a
    // missing, foreign or broken file gives none, a broken line drops that
    // line only.
    void Load(const std::string& strFile, const std::string& strOwner);
    // Writes the details read for the listed documents when they changed
    // since the last Load or Save (at most kMaxKept of them), through a
    // file beside it. False when it could not be written.
    bool Save();
    bool IsUnsaved() const { return m_fUnsaved; }
    static constexpr std::size_t kMaxKept = 200000;

    // Told the name of each document whose details were read.
    std::function<void(const std::string&)> onChanged;

    // Requests made so far (GET and HEAD), for the benchmarks and tests.
    int RequestCount() const { return m_iRequests; }

private:
    // Apart from the entry: a name whose details were never tried has no
    // entry at all while it waits, but once tried or read it has one.
    struct Known {
        DocDetails details;
        std::string strInfoETag;  // the tag the information file was read under
    };
    struct Entry {
        std::unique_ptr<Known> pKnown;  // once read at least once
        bool fWaiting = false;          // to be read (again)
        bool fListed = false;           // met by a refresh of this run (else kept from the last)
        int iIcon = 0;   // the icon kept from the last run (a listed one has the list's)
        int iTries = 0;  // reads that failed for a passing reason
    };
    void SetWaiting(const std::string& strName, Entry& entry, bool fWaiting);
    void Fetch(const std::string& strName, Entry& entry);
    // The entry of a listed name that waits without one, about to be read.
    Entry& EntryToRead(const std::string& strName);
    // A kept name met in the list: it waits when it was sent anew since.
    bool KeptListed(Entry& entry, const ListItem& item);
    // Every listed name, as after a first read (for a Load after one).
    void AdoptListed();
    // The entries of the file of kept details, none listed yet.
    void ReadKept();

    BoxSession& m_session;
    const ListItems& m_lvDocs;
    std::unordered_map<std::string, Entry> m_entries;
    std::size_t m_nWaiting = 0;  // entries that wait
    // Listed names without an entry: never tried, they wait to be read.
    std::size_t m_nUnread = 0;
    std::deque<std::string> m_queue;    // in the order they began to wait; may hold others
    std::deque<std::string> m_retries;  // failed in FetchAnyWaiting, tried after the others
    int m_iScan = 0;                    // list positions below this hold no name without an entry
    std::string m_strFile;
    std::string m_strOwner;
    bool m_fUnsaved = false;
    int m_iRequests = 0;
};

}  // namespace parvane
