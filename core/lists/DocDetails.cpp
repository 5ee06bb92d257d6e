// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/DocDetails.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "net/inetUtils.h"
#include "xml/Xml.h"

namespace parvane {

namespace {

constexpr long kStatusOK = 200;
constexpr long kStatusNotModified = 304;
// A read that failed for a passing reason (no answer, a login, a busy
// server) is tried again this many times in all, after the others.
constexpr int kMaxTries = 3;

bool IsDefinite(const HttpResponse& response) {
    if (response.fTooLarge) return true;
    if (!response.Answered()) return false;
    // Absent or refused for good: nothing to read, now or later.
    return response.iStatus == 404 || response.iStatus == 410 || response.iStatus == 403 ||
           (response.iStatus >= 200 && response.iStatus < 300) ||
           response.iStatus == kStatusNotModified;
}

std::string HeaderValue(const std::string& strBlock, const std::string& strName) {
    std::size_t pos = 0;
    while (pos < strBlock.size()) {
        std::size_t end = strBlock.find('\n', pos);
        if (end == std::string::npos) end = strBlock.size();
        const std::string strLine = strBlock.substr(pos, end - pos);
        pos = end + 1;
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

// The file of kept details: a first line naming the format and the box,
// then one line per document, its fields apart by tabs, each with its
// backslashes, tabs and line breaks escaped.
constexpr const char* kKeptFormat = "parvane-details 1";
constexpr std::size_t kKeptFields = 10;
// Larger than any file Save writes: another file, not read.
constexpr std::int64_t kMaxKeptBytes = std::int64_t{256} * 1024 * 1024;

void AppendEscaped(std::string& strOut, const std::string& strValue) {
    for (const char c : strValue) {
        switch (c) {
            case '\\':
                strOut += "\\\\";
                break;
            case '\t':
                strOut += "\\t";
                break;
            case '\n':
                strOut += "\\n";
                break;
            case '\r':
                strOut += "\\r";
                break;
            default:
                strOut += c;
        }
    }
}

// The fields of one line; none when it is not one of ours.
std::optional<std::vector<std::string>> SplitKept(const std::string& strLine) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < strLine.size(); ++i) {
        const char c = strLine[i];
        if (c == '\t') {
            fields.emplace_back();
            continue;
        }
        if (c != '\\') {
            fields.back() += c;
            continue;
        }
        if (++i == strLine.size()) return std::nullopt;
        switch (strLine[i]) {
            case '\\':
                fields.back() += '\\';
                break;
            case 't':
                fields.back() += '\t';
                break;
            case 'n':
                fields.back() += '\n';
                break;
            case 'r':
                fields.back() += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    if (fields.size() != kKeptFields) return std::nullopt;
    return fields;
}

bool ParseNumber(const std::string& strValue, std::int64_t& iOut) {
    const char* pEnd = strValue.data() + strValue.size();
    auto [ptr, ec] = std::from_chars(strValue.data(), pEnd, iOut);
    return ec == std::errc() && ptr == pEnd && !strValue.empty();
}

}  // namespace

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
        if (i + n > strValue.size()) n = 1;
        const bool fBreak = c == '\t' || c == '\n' || c == '\r';
        const bool fControl =
            (c < 0x20 && !fBreak) || c == 0x7F ||
            (c == 0xC2 && n == 2 && static_cast<unsigned char>(strValue[i + 1]) < 0xA0);
        if (!fControl) {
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

std::int64_t ParseHttpDate(const std::string& strDate) {
    if (strDate.empty()) return -1;
    const time_t t = curl_getdate(strDate.c_str(), nullptr);
    return t < 0 ? -1 : static_cast<std::int64_t>(t);
}

std::string FormatTimeUtc(std::int64_t iTime) {
    if (iTime < 0) return {};
    const auto t = static_cast<time_t>(iTime);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return {};
    char sz[32];
    const std::size_t n = std::strftime(sz, sizeof sz, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(sz, n);
}

DocDetailsCache::DocDetailsCache(BoxSession& session, const ListItems& lvDocs)
    : m_session(session), m_lvDocs(lvDocs) {}

void DocDetailsCache::SetWaiting(const std::string& strName, Entry& entry, bool fWaiting) {
    if (entry.fWaiting == fWaiting) return;
    entry.fWaiting = fWaiting;
    entry.iTries = 0;
    if (!fWaiting) {
        --m_nWaiting;
        return;
    }
    ++m_nWaiting;
    // Names that no longer wait are dropped once they are most of it.
    if (m_queue.size() > 2 * m_nWaiting + 64) {
        std::deque<std::string> kept;
        for (std::string& strQueued : m_queue)
            if (IsPending(strQueued)) kept.push_back(std::move(strQueued));
        m_queue = std::move(kept);
    }
    m_queue.push_back(strName);
}

bool DocDetailsCache::KeptListed(Entry& entry, const ListItem& item) {
    entry.fListed = true;
    const bool fRenewed = entry.iIcon == kIconOpened && item.Icon == kIconNew;
    entry.iIcon = item.Icon;
    return fRenewed;
}

void DocDetailsCache::AfterRefresh(const ListChanges& changes) {
    for (const std::string& strName : changes.removed) {
        auto it = m_entries.find(strName);
        if (it == m_entries.end()) {
            // Listed and never tried.
            if (m_nUnread > 0) --m_nUnread;
            continue;
        }
        SetWaiting(strName, it->second, false);
        m_entries.erase(it);
        m_fUnsaved = true;
    }
    if (!changes.added.empty() || !changes.removed.empty() || changes.fFromEmpty) m_iScan = 0;
    const ListItems& lvDocs = m_lvDocs;
    // A name new to the list waits without an entry; only the names kept
    // from the last run are met, read again when sent anew since. Every
    // entry not listed yet is one of those: when they are fewer than the
    // added names, or the list was empty (a first read of a large box),
    // they are looked up in the list instead, so that nothing is done per
    // added name.
    const std::size_t nAdded =
        changes.fFromEmpty ? static_cast<std::size_t>(lvDocs.Count()) : changes.added.size();
    std::size_t nKept = 0;
    if (changes.fFromEmpty || m_entries.size() < nAdded) {
        std::vector<std::pair<int, const std::string*>> renewed;  // position, name
        for (auto& [strName, entry] : m_entries) {
            if (entry.fListed) continue;
            const ListItem* pItem = lvDocs.Item(strName);
            if (!pItem) continue;
            ++nKept;
            if (KeptListed(entry, *pItem)) renewed.emplace_back(0, &strName);
        }
        // They wait in list order, as when met one by one.
        if (renewed.size() > 1)
            for (auto& [iPos, pName] : renewed) lvDocs.Item(*pName, &iPos);
        std::sort(renewed.begin(), renewed.end());
        for (const auto& [iPos, pName] : renewed) {
            SetWaiting(*pName, m_entries.find(*pName)->second, true);
            m_fUnsaved = true;
        }
    } else {
        for (const std::string& strName : changes.added) {
            auto it = m_entries.find(strName);
            if (it == m_entries.end()) continue;
            ++nKept;
            Entry& entry = it->second;
            if (entry.fListed) {
                SetWaiting(strName, entry, true);
                continue;
            }
            const ListItem* pItem = lvDocs.Item(strName);
            if (pItem && KeptListed(entry, *pItem)) {
                SetWaiting(strName, entry, true);
                m_fUnsaved = true;
            }
        }
    }
    m_nUnread += nAdded - std::min(nKept, nAdded);
    // Sent anew while listed, perhaps with other details: the read is
    // conditional on the tag it was read under. One never tried waits
    // already.
    for (const std::string& strName : changes.renewed) {
        auto it = m_entries.find(strName);
        if (it == m_entries.end()) continue;
        SetWaiting(strName, it->second, true);
        it->second.iIcon = kIconNew;
    }
}

void DocDetailsCache::AdoptListed() {
    const ListItems& lvDocs = m_lvDocs;
    const int n = lvDocs.Count();
    for (int iPos = 1; iPos <= n; ++iPos) {
        const ListItem* pItem = lvDocs.Item(iPos);
        auto it = m_entries.find(pItem->Key);
        if (it == m_entries.end()) {
            ++m_nUnread;
        } else if (KeptListed(it->second, *pItem)) {
            SetWaiting(pItem->Key, it->second, true);
            m_fUnsaved = true;
        }
    }
}

DocDetailsCache::Entry& DocDetailsCache::EntryToRead(const std::string& strName) {
    Entry& entry = m_entries[strName];
    entry.fListed = true;
    if (m_nUnread > 0) --m_nUnread;
    SetWaiting(strName, entry, true);
    return entry;
}

const DocDetails* DocDetailsCache::Find(const std::string& strName) const {
    auto it = m_entries.find(strName);
    return it != m_entries.end() && it->second.pKnown ? &it->second.pKnown->details : nullptr;
}

bool DocDetailsCache::IsPending(const std::string& strName) const {
    auto it = m_entries.find(strName);
    if (it == m_entries.end()) return m_lvDocs.Item(strName) != nullptr;
    return it->second.fWaiting;
}

bool DocDetailsCache::FetchNext(const std::vector<std::string>& wanted) {
    if (PendingCount() == 0 || m_session.IsBusy()) return false;
    // One that failed for a passing reason goes after the others.
    for (bool fRetries : {false, true}) {
        for (const std::string& strName : wanted) {
            auto it = m_entries.find(strName);
            if (it == m_entries.end()) {
                if (fRetries || !m_lvDocs.Item(strName)) continue;
                Fetch(strName, EntryToRead(strName));
                return true;
            }
            if (!it->second.fWaiting) continue;
            if (!fRetries && it->second.iTries > 0) continue;
            Fetch(strName, it->second);
            return true;
        }
    }
    return false;
}

bool DocDetailsCache::FetchAnyWaiting() {
    if (PendingCount() == 0 || m_session.IsBusy()) return false;
    // Those that began to wait while listed (sent anew, kept ones) and
    // were not tried yet, then the names never tried in list order (the
    // order they came in), then the ones that failed for a passing reason.
    while (!m_queue.empty()) {
        const std::string strName = std::move(m_queue.front());
        m_queue.pop_front();
        auto it = m_entries.find(strName);
        if (it == m_entries.end() || !it->second.fWaiting) continue;
        if (it->second.iTries > 0) {
            m_retries.push_back(strName);
            continue;
        }
        Fetch(strName, it->second);
        if (IsPending(strName)) m_retries.push_back(strName);
        return true;
    }
    const ListItems& lvDocs = m_lvDocs;
    while (m_nUnread > 0 && m_iScan < lvDocs.Count()) {
        const std::string strName = lvDocs.Item(++m_iScan)->Key;
        if (m_entries.contains(strName)) continue;
        // One that fails waits in the queue, and from there with the retries.
        Fetch(strName, EntryToRead(strName));
        return true;
    }
    while (!m_retries.empty()) {
        const std::string strName = std::move(m_retries.front());
        m_retries.pop_front();
        auto it = m_entries.find(strName);
        if (it == m_entries.end() || !it->second.fWaiting) continue;
        Fetch(strName, it->second);
        // One that failed for a passing reason waits at the back again.
        if (IsPending(strName)) m_retries.push_back(strName);
        return true;
    }
    return false;
}

const DocDetails* DocDetailsCache::FetchNow(const std::string& strName, bool fAgain) {
    auto it = m_entries.find(strName);
    if (it == m_entries.end()) {
        if (!m_lvDocs.Item(strName)) return nullptr;
        if (m_session.IsBusy()) return nullptr;
        Fetch(strName, EntryToRead(strName));
        return Find(strName);
    }
    if (fAgain) SetWaiting(strName, it->second, true);
    if (it->second.fWaiting && !m_session.IsBusy()) Fetch(strName, it->second);
    return Find(strName);
}

void DocDetailsCache::Fetch(const std::string& strName, Entry& entry) {
    // The entry may go while a request waits (a refresh run from inside
    // it): it is looked up again by name afterwards.
    FetchOptions options;
    options.fMayAskLogin = false;  // never a prompt for what nobody asked for
    options.iMaxBody = kMaxInfoBytes;
    if (entry.pKnown) options.strIfNoneMatch = entry.pKnown->strInfoETag;
    const std::string strInfoTag = options.strIfNoneMatch;
    ++m_iRequests;
    const HttpResponse info =
        m_session.FetchDocument(m_session.GetFullDocLogPath(strName), options);

    auto it = m_entries.find(strName);
    if (it == m_entries.end()) return;
    Entry& now = it->second;
    if (!IsDefinite(info)) {
        // Still waiting: tried again when shown, after the others.
        if (++now.iTries < kMaxTries) return;
    }
    const bool fUnchanged =
        info.iStatus == kStatusNotModified && !strInfoTag.empty() && !info.fTransportError;
    DocDetails details = fUnchanged && now.pKnown ? now.pKnown->details : DocDetails{};
    std::string strNewTag = strInfoTag;
    if (!fUnchanged) {
        if (info.iStatus == kStatusOK && !info.fTransportError) {
            // Names that differ only in their dots ("a.b", "a_b") share one
            // information-file path: another document's file gives nothing.
            std::optional<DocDetails> parsed = ParseDocInfo(info.strBody);
            if (parsed && parsed->strFileName == strName) details = std::move(*parsed);
            strNewTag = info.strETag;
        } else {
            strNewTag.clear();
        }
    }

    // The size and the time, from the document's own headers.
    FetchOptions head;
    head.fMayAskLogin = false;
    head.fHeadOnly = true;
    ++m_iRequests;
    const HttpResponse headers = m_session.FetchDocument(m_session.GetFullDocPath(strName), head);
    it = m_entries.find(strName);
    if (it == m_entries.end()) return;
    Entry& after = it->second;
    if (headers.IsOK()) {
        details.iSize = headers.iContentLength;
        details.iReceived = ParseHttpDate(HeaderValue(headers.strHeader, "Last-Modified"));
    }
    if (!after.pKnown) after.pKnown = std::make_unique<Known>();
    after.pKnown->details = std::move(details);
    after.pKnown->strInfoETag = std::move(strNewTag);
    SetWaiting(strName, after, false);
    m_fUnsaved = true;
    if (onChanged) onChanged(strName);
}

void DocDetailsCache::Load(const std::string& strFile, const std::string& strOwner) {
    m_strFile = strFile;
    m_strOwner = strOwner;
    m_fUnsaved = false;
    m_entries.clear();
    m_queue.clear();
    m_retries.clear();
    m_nWaiting = 0;
    m_nUnread = 0;
    m_iScan = 0;
    ReadKept();
    // Loaded after a refresh: what it listed waits as after a first read.
    AdoptListed();
}

void DocDetailsCache::ReadKept() {
    const std::string& strFile = m_strFile;
    const std::string& strOwner = m_strOwner;
    std::ifstream in(strFile, std::ios::binary);
    if (!in) return;
    in.seekg(0, std::ios::end);
    const std::streamoff iSize = in.tellg();
    if (iSize < 0 || iSize > kMaxKeptBytes) return;
    in.seekg(0);
    std::string strLine;
    std::string strHeader;
    AppendEscaped(strHeader, strOwner);
    if (!std::getline(in, strLine) || strLine != std::string(kKeptFormat) + '\t' + strHeader)
        return;
    std::size_t nKept = 0;
    while (nKept < kMaxKept && std::getline(in, strLine)) {
        const std::optional<std::vector<std::string>> fields = SplitKept(strLine);
        if (!fields) continue;
        const std::vector<std::string>& f = *fields;
        std::int64_t iIcon = 0, iHasInfo = 0, iSize2 = 0, iReceived = 0;
        if (f[0].empty() || !ParseNumber(f[2], iIcon) || !ParseNumber(f[3], iHasInfo) ||
            !ParseNumber(f[8], iSize2) || !ParseNumber(f[9], iReceived) ||
            (iIcon != kIconOpened && iIcon != kIconNew) || (iHasInfo != 0 && iHasInfo != 1))
            continue;
        // A name listed already (a refresh came first) keeps what it has.
        auto [it, fNew] = m_entries.try_emplace(f[0]);
        if (!fNew) continue;
        Entry& entry = it->second;
        entry.pKnown = std::make_unique<Known>();
        entry.pKnown->strInfoETag = f[1];
        entry.iIcon = static_cast<int>(iIcon);
        DocDetails& d = entry.pKnown->details;
        d.fHasInfo = iHasInfo == 1;
        d.strFileName = f[4];
        d.strDescription = f[5];
        d.strOwner = f[6];
        d.strSender = f[7];
        d.iSize = iSize2;
        d.iReceived = iReceived;
        ++nKept;
    }
}

bool DocDetailsCache::Save() {
    if (!m_fUnsaved || m_strFile.empty()) return true;
    const ListItems& lvDocs = m_lvDocs;
    std::string strOut = kKeptFormat;
    strOut += '\t';
    AppendEscaped(strOut, m_strOwner);
    strOut += '\n';
    std::size_t nKept = 0;
    for (const auto& [strName, entry] : m_entries) {
        if (nKept == kMaxKept) break;
        // What a refresh of this run no longer lists is not kept; what one
        // did not list yet (kept from the last run) stays.
        // Most names of a large box were never read: no lookup for them.
        if (!entry.pKnown) continue;
        const ListItem* pItem = lvDocs.Item(strName);
        if (entry.fListed && !pItem) continue;
        const int iIcon = pItem ? pItem->Icon : entry.iIcon;
        const DocDetails& d = entry.pKnown->details;
        AppendEscaped(strOut, strName);
        strOut += '\t';
        AppendEscaped(strOut, entry.pKnown->strInfoETag);
        strOut += '\t';
        strOut += std::to_string(iIcon);
        strOut += d.fHasInfo ? "\t1\t" : "\t0\t";
        for (const std::string* pValue :
             {&d.strFileName, &d.strDescription, &d.strOwner, &d.strSender}) {
            AppendEscaped(strOut, *pValue);
            strOut += '\t';
        }
        strOut += std::to_string(d.iSize);
        strOut += '\t';
        strOut += std::to_string(d.iReceived);
        strOut += '\n';
        ++nKept;
    }
    // Written beside it and put in its place: a run that stops half way
    // leaves the last whole file.
    const std::string strTemp = m_strFile + ".new";
    {
        std::ofstream out(strTemp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(strOut.data(), static_cast<std::streamsize>(strOut.size()));
        out.close();
        if (!out) {
            std::remove(strTemp.c_str());
            return false;
        }
    }
    if (std::rename(strTemp.c_str(), m_strFile.c_str()) != 0) {
        std::remove(strTemp.c_str());
        return false;
    }
    m_fUnsaved = false;
    return true;
}

}  // namespace parvane
