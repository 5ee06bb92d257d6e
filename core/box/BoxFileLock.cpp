// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/BoxFileLock.h"

#include <optional>
#include <pugixml.hpp>
#include <vector>

namespace parvane {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trimmed(const std::string& str) {
    const auto iFirst = str.find_first_not_of(" \t\r");
    if (iFirst == std::string::npos) return {};
    return str.substr(iFirst, str.find_last_not_of(" \t\r") - iFirst + 1);
}

// The values of every header of that name (lower case) in the last answer
// of a header block (a 401 or a 100 may come before it).
std::vector<std::string> HeaderValues(const std::string& strBlock, const std::string& strName) {
    std::vector<std::string> values;
    for (std::size_t iPos = 0; iPos < strBlock.size();) {
        std::size_t iEnd = strBlock.find('\n', iPos);
        if (iEnd == std::string::npos) iEnd = strBlock.size();
        const std::string strLine = strBlock.substr(iPos, iEnd - iPos);
        iPos = iEnd + 1;
        if (strLine.compare(0, 5, "HTTP/") == 0) {
            values.clear();
            continue;
        }
        const auto iColon = strLine.find(':');
        if (iColon != strName.size()) continue;
        bool fSame = true;
        for (std::size_t i = 0; i < iColon && fSame; ++i) fSame = Lower(strLine[i]) == strName[i];
        if (fSame) values.push_back(Trimmed(strLine.substr(iColon + 1)));
    }
    return values;
}

// Sent back inside an If header: printable characters only, none that
// would end the token's brackets or the list.
bool IsSafeToken(const std::string& strToken) {
    if (strToken.empty()) return false;
    for (char c : strToken) {
        if (c <= ' ' || c > '~' || c == '<' || c == '>' || c == '(' || c == ')') return false;
    }
    return true;
}

// A header value as a token: the Coded-URL's brackets taken off (some
// servers leave them out).
std::string Unbracketed(const std::string& str) {
    if (str.size() >= 2 && str.front() == '<' && str.back() == '>')
        return str.substr(1, str.size() - 2);
    return str;
}

std::string LocalName(const char* szName) {
    const std::string strName = szName;
    const auto iColon = strName.rfind(':');
    return iColon == std::string::npos ? strName : strName.substr(iColon + 1);
}

std::string EscapedText(const std::string& str) {
    std::string strOut;
    for (char c : str) {
        switch (c) {
            case '&':
                strOut += "&amp;";
                break;
            case '<':
                strOut += "&lt;";
                break;
            case '>':
                strOut += "&gt;";
                break;
            default:
                strOut += c;
        }
    }
    return strOut;
}

}  // namespace

BoxFileLock::BoxFileLock(BoxSession& session, std::string strURL, const std::string& strBoxName)
    : m_session(session), m_strURL(std::move(strURL)), m_strLockInfo(LockInfo(strBoxName)) {}

std::string BoxFileLock::LockInfo(const std::string& strBoxName) {
    // Some servers refuse a lock without an owner; the owner also tells
    // someone looking at a lock left behind whose it is.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
           "<D:locktype><D:write/></D:locktype><D:owner>Parvane, box " +
           EscapedText(strBoxName) + "</D:owner></D:lockinfo>\n";
}

std::string BoxFileLock::TokenInBody(const std::string& strBody) {
    pugi::xml_document doc;
    // No DTD, no entities beyond the predefined ones.
    if (!doc.load_buffer(strBody.data(), strBody.size(),
                         pugi::parse_default & ~pugi::parse_doctype))
        return {};
    // Walked in document order without recursion: a hostile answer may nest deeply.
    for (pugi::xml_node node = doc.first_child(); node;) {
        if (node.type() == pugi::node_element && LocalName(node.name()) == "locktoken") {
            for (pugi::xml_node href : node.children()) {
                if (href.type() != pugi::node_element || LocalName(href.name()) != "href") continue;
                std::string strToken = href.text().get();
                const auto iFirst = strToken.find_first_not_of(" \t\r\n");
                if (iFirst == std::string::npos) return {};
                strToken =
                    strToken.substr(iFirst, strToken.find_last_not_of(" \t\r\n") - iFirst + 1);
                return IsSafeToken(strToken) ? strToken : std::string();
            }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
    return {};
}

BoxFileLock::~BoxFileLock() {
    try {
        Release();
    } catch (...) {
        // Left to expire by its timeout.
    }
}

std::string BoxFileLock::TokenOf(const std::string& strHeader) {
    const std::vector<std::string> values = HeaderValues(strHeader, "lock-token");
    if (values.size() != 1) return {};
    std::string strToken = Unbracketed(values.front());
    return IsSafeToken(strToken) ? strToken : std::string();
}

bool BoxFileLock::OffersLocks(const std::string& strHeader) {
    for (const std::string& strValue : HeaderValues(strHeader, "dav")) {
        std::size_t iPos = 0;
        for (;;) {
            const std::size_t iComma = strValue.find(',', iPos);
            if (Trimmed(strValue.substr(
                    iPos, iComma == std::string::npos ? std::string::npos : iComma - iPos)) == "2")
                return true;
            if (iComma == std::string::npos) break;
            iPos = iComma + 1;
        }
    }
    return false;
}

bool BoxFileLock::IsOffered(BoxSession& session, const std::string& strURL) {
    if (!session.strS3Region().empty()) return false;
    const std::string strRoot = session.strServerRoot();
    if (const std::optional<bool> offered = session.LocksOffered(strRoot)) return *offered;
    HttpRequest request;
    request.strMethod = "OPTIONS";
    request.strURL = strURL;
    const HttpResponse response = session.SendRequest(std::move(request));
    // Only a definite answer is kept.
    if (!response.Answered() || response.iStatus == 0) return false;
    const bool fOffered = response.IsSuccess() && OffersLocks(response.strHeader);
    session.NoteLocksOffered(strRoot, fOffered);
    return fOffered;
}

HttpResponse BoxFileLock::Take() {
    Release();
    HttpRequest request;
    request.strMethod = "LOCK";
    request.strURL = m_strURL;
    request.strBody = m_strLockInfo;
    request.vecHeaders = {"Content-Type: application/xml; charset=utf-8", "Depth: 0",
                          "Timeout: Second-" + std::to_string(kTimeoutSeconds)};
    m_taken = std::chrono::steady_clock::now();
    HttpResponse response = m_session.SendRequest(std::move(request));
    m_fTokenless = false;
    if (!response.IsSuccess()) return response;
    m_strToken = TokenOf(response.strHeader);
    if (m_strToken.empty()) m_strToken = TokenInBody(response.strBody);
    if (m_strToken.empty()) {
        // Granted, but with nothing we can send back in an If header. What
        // the header names is given back if it can be put in an UNLOCK at
        // all; otherwise the lock stays until its timeout.
        m_fTokenless = true;
        const std::vector<std::string> values = HeaderValues(response.strHeader, "lock-token");
        if (values.size() == 1) {
            const std::string strRaw = Unbracketed(values.front());
            bool fPrintable = !strRaw.empty();
            for (char c : strRaw) fPrintable = fPrintable && c >= ' ' && c <= '~';
            if (fPrintable) {
                HttpRequest unlock;
                unlock.strMethod = "UNLOCK";
                unlock.strURL = m_strURL;
                unlock.vecHeaders = {"Lock-Token: <" + strRaw + ">"};
                m_session.SendRequest(std::move(unlock));
            }
        }
    }
    return response;
}

void BoxFileLock::KeepFresh() {
    if (m_strToken.empty() ||
        std::chrono::steady_clock::now() - m_taken < std::chrono::seconds(kFreshSeconds))
        return;
    // A refresh is a LOCK without a body that names the lock in its If header.
    HttpRequest request;
    request.strMethod = "LOCK";
    request.strURL = m_strURL;
    request.vecHeaders = {IfHeader(), "Timeout: Second-" + std::to_string(kTimeoutSeconds)};
    const auto asked = std::chrono::steady_clock::now();
    if (m_session.SendRequest(std::move(request)).IsSuccess()) m_taken = asked;
}

void BoxFileLock::Release() {
    if (m_strToken.empty()) return;
    HttpRequest request;
    request.strMethod = "UNLOCK";
    request.strURL = m_strURL;
    request.vecHeaders = {"Lock-Token: <" + m_strToken + ">"};
    m_strToken.clear();
    m_session.SendRequest(std::move(request));
}

}  // namespace parvane
