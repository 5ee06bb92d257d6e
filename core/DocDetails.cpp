// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocDetails.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <unordered_set>

#include "CurlLibrary.h"
#include "Inbox.h"
#include "Xml.h"
#include "inetUtils.h"

namespace parvane {

namespace {

constexpr long kStatusOK = 200;
constexpr long kStatusNotModified = 304;
// A read that failed for a passing reason (no answer, a login, a busy
// server) is tried again this many times in all, after the others.
constexpr int kMaxTries = 3;

// Tells whether trying again is pointless. An oversized body is final even if the response also
// carries a transport error, hence the first test; a 401 or 503 falls through to false and is
// retried.
bool IsDefinite(const HttpResponse& response) {
    if (response.fTooLarge) return true;
    if (response.fTransportError || response.fCancelled) return false;
    // Absent or refused for good: nothing to read, now or later.
    return response.iStatus == 404 || response.iStatus == 410 || response.iStatus == 403 ||
           (response.iStatus >= 200 && response.iStatus < 300) ||
           response.iStatus == kStatusNotModified;
}

// Returns the value of the first header of that name, ignoring case and trimming blanks and the
// carriage return. An absent header and an empty one both give "".
std::string HeaderValue(const std::string& strBlock, const std::string& strName) {
    std::size_t pos = 0;
    while (pos < strBlock.size()) {
        std::size_t end = strBlock.find('\n', pos);
        if (end == std::string::npos) end = strBlock.size();
        const std::string strLine = strBlock.substr(pos, end - pos);
        pos = end + 1;
        // The length test keeps the index in range, and the colon must follow the name directly,
        // so "Last-Modified-By: x" does not pass for "Last-Modified".
        if (strLine.size() <= strName.size() || strLine[strName.size()] != ':') continue;
        bool fSame = true;
        for (std::size_t i = 0; i < strName.size() && fSame; ++i)
            fSame = std::tolower(static_cast<unsigned char>(strLine[i])) ==
                    std::tolower(static_cast<unsigned char>(strName[i]));
        if (!fSame) continue;
        std::size_t b = strName.size() + 1, e = strLine.size();
        while (b < e && (strLine[b] == ' ' || strLine[b] == '\t')) ++b;
        while (e > b && (strLine[e - 1] == '\r' || strLine[e - 1] == ' ' || strLine[e - 1] == '\t'))
            --e;
        return strLine.substr(b, e - b);
    }
    return {};
}

}  // namespace

// The root element must be document_info, or there is no result. A missing child is no failure:
// its field stays empty and fHasInfo is still true.
std::optional<DocDetails> ParseDocInfo(const std::string& strXml) {
    if (strXml.empty()) return std::nullopt;
    XmlDocument xml;
    if (!xml.LoadXML(strXml) || !xml.Parsed()) return std::nullopt;
    const XmlElement root = xml.DocumentElement();
    if (!root || root.Name() != "document_info") return std::nullopt;
    DocDetails details;
    details.fHasInfo = true;
    auto text = [&](const char* szName) {
        const XmlElement element = root.SelectSingleNode(szName);
        return element ? element.Text() : std::string();
    };
    details.strFileName = text("file_name");
    details.strDescription = text("description");
    details.strOwner = text("owner");
    details.strSender = text("sender");
    return details;
}

// Makes one line of at most iMaxChars characters, counted as UTF-8 sequences rather than bytes:
// "abcdef" with 4 gives "abcd" and an ellipsis. Tabs and line breaks become spaces, other control
// characters are dropped and not counted.
std::string ShownValue(const std::string& strValue, std::size_t iMaxChars) {
    std::string strOut;
    strOut.reserve(std::min(strValue.size(), iMaxChars * 4 + 3));
    std::size_t nChars = 0;
    for (std::size_t i = 0; i < strValue.size();) {
        const auto c = static_cast<unsigned char>(strValue[i]);
        // The length of the character starting here (a stray byte counts one).
        std::size_t n = 1;
        if (c >= 0xF0 && c <= 0xF4)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        // A sequence cut off by the end of the text is taken as a single byte, which keeps the
        // look at the second byte below within the string.
        if (i + n > strValue.size()) n = 1;
        const bool fBreak = c == '\t' || c == '\n' || c == '\r';
        // Besides the ASCII controls these are U+0080 to U+009F, which UTF-8 writes as C2 80 to C2
        // 9F.
        const bool fControl =
            (c < 0x20 && !fBreak) || c == 0x7F ||
            (c == 0xC2 && n == 2 && static_cast<unsigned char>(strValue[i + 1]) < 0xA0);
        if (!fControl) {
            // Tested only when another visible character is due, so a text of exactly iMaxChars
            // gets no ellipsis.
            if (nChars == iMaxChars) {
                strOut += "\u2026";
                return strOut;
            }
            if (fBreak)
                strOut += ' ';
            else
                strOut.append(strValue, i, n);
            ++nChars;
        }
        i += n;
    }
    return strOut;
}

// -1 stands for no usable date, which includes dates before 1970. Get throws when libcurl cannot
// be loaded, so a date that is not empty can end in an exception here.
std::int64_t ParseHttpDate(const std::string& strDate) {
    if (strDate.empty()) return -1;
    const time_t t = curllib::Get().getdate(strDate.c_str(), nullptr);
    return t < 0 ? -1 : static_cast<std::int64_t>(t);
}

// 0 gives "1970-01-01T00:00:00Z". A negative time, the mark of ParseHttpDate for no date, gives an
// empty string.
std::string FormatTimeUtc(std::int64_t iTime) {
    if (iTime < 0) return {};
    const auto t = static_cast<time_t>(iTime);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    char sz[32];
    const std::size_t n = std::strftime(sz, sizeof sz, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(sz, n);
}

DocDetailsCache::DocDetailsCache(Inbox& inbox) : m_inbox(inbox) {}

// A name that already waits is not queued twice and keeps its count of tries.
void DocDetailsCache::Queue(const std::string& strName, Entry& entry) {
    if (entry.fWaiting) return;
    entry.fWaiting = true;
    entry.iTries = 0;
    m_queue.push_back(strName);
}

void DocDetailsCache::AfterRefresh(const ListItems& lvDocs) {
    ++m_iGeneration;
    const int n = lvDocs.Count();
    for (int i = 1; i <= n; ++i) {
        const ListItem* pItem = lvDocs.Item(i);
        auto [it, fNew] = m_entries.try_emplace(pItem->Key);
        Entry& entry = it->second;
        // Marked new again while listed: sent anew, perhaps with other
        // details. The read is conditional on the tag it was read under.
        if (fNew || (entry.iIcon == kIconOpened && pItem->Icon == kIconNew))
            Queue(pItem->Key, entry);
        entry.iIcon = pItem->Icon;
        entry.iSeen = m_iGeneration;
    }
    if (m_entries.size() != static_cast<std::size_t>(n)) {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.iSeen != m_iGeneration)
                it = m_entries.erase(it);
            else
                ++it;
        }
    }
    // The queue keeps only names that still wait.
    if (m_queue.size() > 2 * PendingCount() + 16) {
        std::deque<std::string> kept;
        std::unordered_set<std::string> seen;
        for (const std::string& strName : m_queue)
            if (IsPending(strName) && seen.insert(strName).second) kept.push_back(strName);
        m_queue = std::move(kept);
    }
}

// The pointer leads into the entry, so it must not be held across AfterRefresh, which may erase
// it, or a Fetch, which overwrites it. An entry queued again still shows its earlier details.
const DocDetails* DocDetailsCache::Find(const std::string& strName) const {
    auto it = m_entries.find(strName);
    return it != m_entries.end() && it->second.fKnown ? &it->second.details : nullptr;
}

bool DocDetailsCache::IsPending(const std::string& strName) const {
    auto it = m_entries.find(strName);
    return it != m_entries.end() && it->second.fWaiting;
}

std::size_t DocDetailsCache::PendingCount() const {
    std::size_t n = 0;
    for (const auto& [strName, entry] : m_entries) n += entry.fWaiting ? 1 : 0;
    return n;
}

// Runs at most one Fetch, for the first preferred name that waits or else from the queue. True
// means that a fetch was made, not that it succeeded; false means a busy inbox or nothing waiting.
bool DocDetailsCache::FetchNext(const std::vector<std::string>& preferred) {
    if (m_inbox.IsBusy()) return false;
    for (const std::string& strName : preferred) {
        auto it = m_entries.find(strName);
        if (it != m_entries.end() && it->second.fWaiting) {
            Fetch(strName, it->second);
            return true;
        }
    }
    while (!m_queue.empty()) {
        const std::string strName = m_queue.front();
        // Taken out before the fetch, because Fetch puts the name back at the end for another try.
        // The copy above is needed since this destroys the front element.
        m_queue.pop_front();
        auto it = m_entries.find(strName);
        // Skips names that have left the list or were already fetched as preferred ones.
        if (it == m_entries.end() || !it->second.fWaiting) continue;
        Fetch(strName, it->second);
        return true;
    }
    return false;
}

// Makes one try at most. If the inbox is busy or the try fails, the result is what was known
// before, or null.
const DocDetails* DocDetailsCache::FetchNow(const std::string& strName) {
    auto it = m_entries.find(strName);
    if (it == m_entries.end()) return nullptr;
    if (it->second.fWaiting && !m_inbox.IsBusy()) Fetch(strName, it->second);
    return Find(strName);
}

void DocDetailsCache::Fetch(const std::string& strName, Entry& entry) {
    // The entry may go while a request waits (a refresh run from inside
    // it): it is looked up again by name afterwards.
    FetchOptions options;
    options.fMayAskLogin = false;  // never a prompt for what nobody asked for
    options.iMaxBody = kMaxInfoBytes;
    if (entry.fKnown) options.strIfNoneMatch = entry.strInfoETag;
    const std::string strInfoTag = options.strIfNoneMatch;
    ++m_iRequests;
    const HttpResponse info = m_inbox.FetchDocument(m_inbox.GetFullDocLogPath(strName), options);

    auto it = m_entries.find(strName);
    if (it == m_entries.end()) return;
    Entry& now = it->second;
    if (!IsDefinite(info)) {
        if (++now.iTries < kMaxTries) {
            m_queue.push_back(strName);
            return;
        }
    }
    const bool fUnchanged =
        info.iStatus == kStatusNotModified && !strInfoTag.empty() && !info.fTransportError;
    DocDetails details = fUnchanged ? now.details : DocDetails{};
    if (!fUnchanged) {
        if (info.iStatus == kStatusOK && !info.fTransportError) {
            // Names that differ only in their dots ("a.b", "a_b") share one
            // information-file path: another document's file gives nothing.
            std::optional<DocDetails> parsed = ParseDocInfo(info.strBody);
            if (parsed && parsed->strFileName == strName) details = std::move(*parsed);
            now.strInfoETag = info.strETag;
        } else {
            now.strInfoETag.clear();
        }
    }

    // The size and the time, from the document's own headers.
    FetchOptions head;
    head.fMayAskLogin = false;
    head.fHeadOnly = true;
    ++m_iRequests;
    const HttpResponse headers = m_inbox.FetchDocument(m_inbox.GetFullDocPath(strName), head);
    it = m_entries.find(strName);
    if (it == m_entries.end()) return;
    Entry& after = it->second;
    if (headers.IsOK()) {
        details.iSize = headers.iContentLength;
        details.iReceived = ParseHttpDate(HeaderValue(headers.strHeader, "Last-Modified"));
    }
    after.details = std::move(details);
    after.fKnown = true;
    after.fWaiting = false;
    after.iTries = 0;
    if (onChanged) onChanged(strName);
}

}  // namespace parvane
