// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliCommands.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "CliPrompts.h"
#include "OutputText.h"
#include "StandardOutput.h"
#include "Translation.h"
#include "Utils.h"

namespace parvane::cli {

namespace fs = std::filesystem;

namespace {

// Resolves a relative path against the current folder: a.pdf in /tmp becomes /tmp/a.pdf. The error
// code keeps the call from throwing on a file system error, and the path is then given back as it
// came.
std::string AbsolutePath(const std::string& strPath) {
    std::error_code ec;
    fs::path path = fs::absolute(strPath, ec);
    return ec ? strPath : path.string();
}

}  // namespace

std::string CliCommands::NoSuchDocument(const std::string& strName) const {
    return Tr("no document '%1' in the box %2", {PrintableText(strName), m_inbox.strMyBox()});
}

bool CliCommands::Refresh() {
    // The refresh keeps its failures quiet; its result says what happened.
    const RefreshResult result = m_inbox.RefreshBox(m_inbox.strMyBoxPath());
    if (result.WasRead()) return true;
    PrintError(Tr("cannot read the box file of %1: %2",
                  {PrintableText(m_inbox.strMyBox()),
                   result.strWhy.empty() ? Tr("no reason given") : result.strWhy}));
    return false;
}

int CliCommands::List(bool fJson, bool fLong) {
    if (!Refresh()) return kExitFailure;
    DocDetailsCache details(m_inbox, m_inbox.lvDocs());
    if (fJson || fLong) ReadDetails(details);
    auto detailsOf = [&](const ListItem* pItem) {
        const DocDetails* pDetails = details.Find(pItem->Key);
        return pDetails ? *pDetails : DocDetails{};
    };
    std::string strOut;
    if (fJson) {
        strOut = "{\"box\":" + JsonString(m_inbox.strMyBox()) + ",\"boxes\":[";
        for (int i = 1; i <= m_inbox.lvBoxes().Count(); ++i) {
            if (i > 1) strOut += ",";
            strOut += JsonString(m_inbox.lvBoxes().Item(i)->Key);
        }
        strOut += "],\"documents\":[";
        for (int i = 1; i <= m_inbox.lvDocs().Count(); ++i) {
            const ListItem* pItem = m_inbox.lvDocs().Item(i);
            const DocDetails doc = detailsOf(pItem);
            if (i > 1) strOut += ",";
            strOut += "{\"name\":" + JsonString(pItem->Key) +
                      ",\"new\":" + (pItem->Icon == kIconNew ? "true" : "false") +
                      ",\"from\":" + JsonString(doc.strSender) + ",\"size\":" +
                      (doc.iSize >= 0 ? std::to_string(doc.iSize) : std::string("null")) +
                      ",\"received\":" +
                      (doc.iReceived >= 0 ? JsonString(FormatTimeUtc(doc.iReceived))
                                          : std::string("null")) +
                      ",\"description\":" + JsonString(doc.strDescription) + "}";
        }
        strOut += "]}\n";
    } else {
        for (int i = 1; i <= m_inbox.lvBoxes().Count(); ++i) {
            strOut += "box\t" + PrintableText(m_inbox.lvBoxes().Item(i)->Key) + "\n";
        }
        for (int i = 1; i <= m_inbox.lvDocs().Count(); ++i) {
            const ListItem* pItem = m_inbox.lvDocs().Item(i);
            strOut += std::string(pItem->Icon == kIconNew ? "new" : "read") + "\t" +
                      PrintableText(pItem->Key);
            if (fLong) {
                const DocDetails doc = detailsOf(pItem);
                strOut += "\t" + PrintableText(doc.strSender) + "\t" +
                          (doc.iSize >= 0 ? std::to_string(doc.iSize) : std::string()) + "\t" +
                          FormatTimeUtc(doc.iReceived) + "\t" + PrintableText(doc.strDescription);
            }
            strOut += "\n";
        }
    }
    PrintOut(strOut);
    return kExitOK;
}

int CliCommands::Send(const CliOptions& options) {
    // Every file is checked before the first one goes, so that a typing
    // error sends nothing.
    for (const std::string& strFile : options.args) {
        std::error_code ec;
        if (!fs::is_regular_file(strFile, ec) || access(strFile.c_str(), R_OK) != 0) {
            PrintError(Tr("cannot read %1: not a readable file", {strFile}));
            return kExitUsage;
        }
        if (const std::string strProblem = FileNameProblem(FileNameFromPath(strFile));
            !strProblem.empty()) {
            PrintError(Tr("cannot send %1: %2", {PrintableText(strFile), strProblem}));
            return kExitUsage;
        }
    }
    if (options.strAs) {
        if (const std::string strProblem = FileNameProblem(*options.strAs); !strProblem.empty()) {
            PrintError(
                Tr("--as '%1' cannot be used: %2", {PrintableText(*options.strAs), strProblem}));
            return kExitUsage;
        }
    }
    const std::string strBox = options.strTo.value_or(m_inbox.strMyBox());
    // As on the desktop: into the own box, or into a box of the box list,
    // which only the own box file tells: read for that alone.
    if (strBox != m_inbox.strMyBox() && !Refresh()) return kExitFailure;
    if (strBox != m_inbox.strMyBox() && !m_inbox.lvBoxes().Item(strBox)) {
        PrintError(
            Tr("'%1' is not in the box list of %2", {PrintableText(strBox), m_inbox.strMyBox()}));
        return kExitUsage;
    }
    int iExit = kExitOK;
    for (const std::string& strFile : options.args) {
        SendResult result = m_inbox.CreateDocument(strBox, AbsolutePath(strFile));
        int iFileExit = kExitOK;
        if (result.status == SendStatus::Sent) {
            PrintOut(PrintableText(result.strName) + "\n");
        } else if (result.fNameInUse) {
            iFileExit = kExitNameInUse;
            PrintError(
                Tr("%1: the name '%2' is in use on the server; not sent (give a free one "
                   "with --as NAME)",
                   {strFile, PrintableText(result.strName)}));
        } else {
            // The inbox has said why.
            iFileExit = kExitFailure;
        }
        // The status tells of the first file that did not go.
        if (iExit == kExitOK) iExit = iFileExit;
    }
    FlushOut();
    return iExit;
}

int CliCommands::Open(const CliOptions& options) {
    const std::string& strName = options.args[0];
    // The mark that follows the download starts from this refresh's read.
    m_inbox.KeepOwnBoxRead();
    if (!Refresh()) return kExitFailure;
    if (!m_inbox.lvDocs().Item(strName)) {
        PrintError(NoSuchDocument(strName));
        return kExitUsage;
    }
    std::string strOutput;
    if (options.strOutput) {
        strOutput = AbsolutePath(*options.strOutput);
        std::error_code ec;
        // Into a folder it goes under its own name, as cp does; a name that
        // is no plain file name is left to the inbox to refuse.
        if (fs::is_directory(strOutput, ec) && IsPlainFileName(strName)) {
            strOutput = (fs::path(strOutput) / strName).string();
        }
    } else {
        m_inbox.MakeCacheFolder(nullptr);  // a failure is told by the download
    }
    // A failure of the inbox's operations has been told through its prompts.
    OpenResult result = m_inbox.OpenDocument(strName, strOutput, /*fLaunch=*/false);
    if (result.status != OpenStatus::Opened) {
        return result.status == OpenStatus::BadName ? kExitUsage : kExitFailure;
    }
    PrintOut((strOutput.empty() ? JoinLocalPath(m_inbox.strCachePath(), strName) : strOutput) +
             "\n");
    FlushOut();
    if (!result.fMarkedRead) return kExitFailure;
    return kExitOK;
}

int CliCommands::Move(const CliOptions& options) {
    const std::string& strName = options.args[0];
    const std::string& strBox = options.args[1];
    // The move's check of the own box starts from this refresh's read.
    m_inbox.KeepOwnBoxRead();
    if (!Refresh()) return kExitFailure;
    if (!m_inbox.lvDocs().Item(strName)) {
        PrintError(NoSuchDocument(strName));
        return kExitUsage;
    }
    if (!m_inbox.lvBoxes().Item(strBox)) {
        PrintError(
            Tr("'%1' is not in the box list of %2", {PrintableText(strBox), m_inbox.strMyBox()}));
        return kExitUsage;
    }
    if (!m_inbox.MoveDocument(strName, strBox)) return kExitFailure;
    return kExitOK;
}

}  // namespace parvane::cli
