// SPDX-License-Identifier: GPL-3.0-or-later
#include "Seed.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace parvane::devserver {

namespace {

struct SampleDocument {
    const char* pszName;
    const char* pszBox;  // the box it lies in
    const char* pszSender;
    bool fNew;
    const char* pszDescription;
    const char* pszBody;
};

const SampleDocument kDocuments[] = {
    {"welcome.txt", "alice", "carol", true, "Welcome to Parvane",
     "Hello Alice,\n\nthis document waits in your box until you open it.\n"},
    {"minutes.2024-05.txt", "alice", "bob", false, "Minutes of the May meeting",
     "Present: Alice, Bob, Carol.\n1. Budget approved.\n2. Next meeting in June.\n"},
    {"plan.final.txt", "bob", "alice", true, "The final plan",
     "Plan\n====\nStep 1: send the plan.\nStep 2: read the plan.\n"},
    {"notes.txt", "bob", "carol", false, "Notes & ideas", "Ideas: <none yet>\n"},
    {"budget.csv", "carol", "bob", true, "Budget for next year",
     "item,amount\nrent,1200\npaper,35\n"},
};

const char* const kBoxes[] = {"alice", "bob", "carol"};

std::string Escape(const std::string& str) {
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
            case '"':
                strOut += "&quot;";
                break;
            default:
                strOut += c;
        }
    }
    return strOut;
}

std::string BoxFileText(const std::string& strBox) {
    std::string strText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<box>\n  <box_list>\n";
    for (const char* pszOther : kBoxes)
        if (strBox != pszOther) strText += "    <boxname>" + Escape(pszOther) + "</boxname>\n";
    strText += "  </box_list>\n  <documents>\n";
    for (const SampleDocument& doc : kDocuments) {
        if (strBox != doc.pszBox) continue;
        strText += std::string("    <document new=\"") + (doc.fNew ? "yes" : "no") + "\">" +
                   Escape(doc.pszName) + "</document>\n";
    }
    strText += "  </documents>\n</box>\n";
    return strText;
}

// The information file: no declaration, no whitespace between elements.
std::string InfoFileText(const SampleDocument& doc) {
    return "<document_info><file_name>" + Escape(doc.pszName) + "</file_name><description>" +
           Escape(doc.pszDescription) + "</description><owner>" + Escape(doc.pszBox) +
           "</owner><sender>" + Escape(doc.pszSender) + "</sender></document_info>";
}

std::string InfoFileName(const std::string& strDocName) {
    std::string strName = strDocName;
    for (char& c : strName)
        if (c == '.') c = '_';
    return strName + ".log";
}

// Writes the file only when it does not exist yet.
bool WriteNew(const std::filesystem::path& path, const std::string& strText,
              std::string& strError) {
    int hFile = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (hFile < 0) {
        if (errno == EEXIST) return true;
        strError = path.string() + ": " + std::generic_category().message(errno);
        return false;
    }
    bool fOK = write(hFile, strText.data(), strText.size()) == static_cast<ssize_t>(strText.size());
    if (close(hFile) != 0) fOK = false;
    if (!fOK) strError = path.string() + ": write failed";
    return fOK;
}

}  // namespace

bool SeedRoot(const std::filesystem::path& root, std::string& strError) {
    std::error_code ec;
    for (const char* pszFolder : {"boxes", "documents"}) {
        std::filesystem::create_directories(root / pszFolder, ec);
        if (ec) {
            strError = (root / pszFolder).string() + ": " + ec.message();
            return false;
        }
    }
    for (const char* pszBox : kBoxes)
        if (!WriteNew(root / "boxes" / (std::string(pszBox) + ".box"), BoxFileText(pszBox),
                      strError))
            return false;
    for (const SampleDocument& doc : kDocuments) {
        if (!WriteNew(root / "documents" / doc.pszName, doc.pszBody, strError)) return false;
        if (!WriteNew(root / "documents" / InfoFileName(doc.pszName), InfoFileText(doc), strError))
            return false;
    }
    return true;
}

}  // namespace parvane::devserver
