// SPDX-License-Identifier: GPL-3.0-or-later
// Why a transfer did not succeed, in words for a message box, and the two
// helpers every message of the core is built with, so that a reason that
// ends in a period is never followed by another.
#pragma once

#include <string>

#include "Translation.h"
#include "lists/ShownText.h"
#include "net/Inet.h"
#include "net/inetUtils.h"

namespace parvane {

// The text without the periods and spaces at its end: a reason as a clause
// inside a longer sentence.
inline std::string Clause(std::string str) {
    while (!str.empty() && (str.back() == '.' || str.back() == ' ' || str.back() == '\n'))
        str.pop_back();
    return str;
}

// A sentence of another part as the reason inside a longer one: without its
// final period, and with a capital first letter made small ("Could not..."
// becomes "could not..."), unless the first word is all capitals.
inline std::string Reason(const std::string& str) {
    std::string strClause = Clause(str);
    if (strClause.size() > 1 && strClause[0] >= 'A' && strClause[0] <= 'Z' && strClause[1] >= 'a' &&
        strClause[1] <= 'z')
        strClause[0] = static_cast<char>(strClause[0] - 'A' + 'a');
    return strClause;
}

// The text ending in exactly one period.
inline std::string Sentence(const std::string& str) {
    std::string strClause = Clause(str);
    if (strClause.empty()) return strClause;
    return strClause + ".";
}

inline std::string DescribeTransferFailure(const HttpResponse& response) {
    if (response.fCancelled) return Tr("the transfer was cancelled");
    if (response.fTransportError) {
        if (!response.strError.empty()) return Clause(response.strError);
        return response.fTimedOut ? Tr("the server did not answer in time")
                                  : Tr("no answer from the server");
    }
    // The status line's reason phrase, when the server gave one.
    std::string strLine = response.strHeader.substr(0, response.strHeader.find_first_of("\r\n"));
    const auto iCode = strLine.find(' ');
    const std::string strAnswer = iCode != std::string::npos && strLine.size() > iCode + 1
                                      ? Clause(strLine.substr(iCode + 1))
                                      : std::to_string(response.iStatus);
    // A redirect is never followed (a login would go with it): where it
    // points is named, for the person to decide.
    std::string strLocation;
    if (response.iStatus >= 300 && response.iStatus < 400 &&
        FindHeader(response.strHeader, "Location", &strLocation) && !strLocation.empty()) {
        if (strLocation.size() > 300) strLocation = strLocation.substr(0, 300) + "...";
        return Tr(
            "the server answered %1, pointing to %2 (not followed; if that is the right "
            "address, put it in server_root)",
            {strAnswer, TerminalText(strLocation)});
    }
    // TRANSLATORS: %1 is the server's reason phrase ("Not Found") or its
    // status code.
    return Tr("the server answered %1", {strAnswer});
}

// The same for a write (PUT): a server that refuses the method there most
// likely does not take writes at that address at all.
inline std::string DescribeWriteFailure(const HttpResponse& response) {
    std::string strWhy = DescribeTransferFailure(response);
    if (response.AnsweredWith(405) || response.AnsweredWith(501))
        return Tr(
            "%1 (the server does not accept writes there: WebDAV is likely not enabled for "
            "that folder, or the server root is not the address the boxes are served at)",
            {strWhy});
    return strWhy;
}

}  // namespace parvane
