// SPDX-License-Identifier: GPL-3.0-or-later
// Who sent a document and what it is: its information file (sender,
// description, owner) and its own headers (size, time), read once per
// arrival on the inbox's one transfer object and kept by name.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ListItems.h"

namespace parvane {

class Inbox;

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

// The details of the documents of lvDocs. Nothing is fetched by itself: the
// owner calls FetchNext when the inbox is idle (one document, two small
// requests, each call), or FetchNow for one it needs at once.
class DocDetailsCache {
public:
    explicit DocDetailsCache(Inbox& inbox);

    // After a refresh that read the box: names no longer listed are
    // forgotten, names new to the list, and listed ones marked new again
    // (sent anew), wait to be read.
    void AfterRefresh(const ListItems& lvDocs);

    // The details read for that name, or nullptr while they are not.
    const DocDetails* Find(const std::string& strName) const;
    bool IsPending(const std::string& strName) const;
    std::size_t PendingCount() const;

    // Reads the details of one waiting document: the first of preferred that
    // waits (what the view shows), else the longest waiting. False when none
    // waits, or the inbox is busy (a transfer waits, an operation runs).
    bool FetchNext(const std::vector<std::string>& preferred = {});
    // Reads that document's details now if they wait; the details, or
    // nullptr when the name is not listed or could not be read.
    const DocDetails* FetchNow(const std::string& strName);

    // Told the name of each document whose details were read.
    std::function<void(const std::string&)> onChanged;

    // Requests made so far (GET and HEAD), for the benchmarks and tests.
    int RequestCount() const { return m_iRequests; }

private:
    struct Entry {
        DocDetails details;
        std::string strInfoETag;  // the tag the information file was read under
        bool fKnown = false;      // read at least once
        bool fWaiting = false;    // to be read (again)
        int iIcon = 0;            // the icon at the last refresh
        int iTries = 0;           // reads that failed for a passing reason
        unsigned iSeen = 0;       // the refresh that last listed it
    };
    void Queue(const std::string& strName, Entry& entry);
    void Fetch(const std::string& strName, Entry& entry);

    Inbox& m_inbox;
    std::unordered_map<std::string, Entry> m_entries;
    std::deque<std::string> m_queue;  // may hold names that no longer wait
    unsigned m_iGeneration = 0;
    int m_iRequests = 0;
};

}  // namespace parvane
