// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxAdmin.h"

#include <algorithm>
#include <cstdio>

#include "CliCommands.h"
#include "CliPrompts.h"
#include "OutputText.h"
#include "StandardOutput.h"
#include "Translation.h"
#include "Utils.h"
#include "box/BoxFileLock.h"
#include "box/BoxFileStore.h"
#include "net/TransferFailure.h"

namespace parvane::cli {

namespace {

constexpr int kStatusNotFound = 404;
constexpr int kStatusPreconditionFailed = 412;

// Every name must be able to stand as a box: one file name in the boxes
// folder, writable into a box file.
bool NamesUsable(const std::string& strName, const std::vector<std::string>& others) {
    std::vector<std::string> all{strName};
    all.insert(all.end(), others.begin(), others.end());
    for (const std::string& str : all) {
        if (const std::string strProblem = FileNameProblem(str); !strProblem.empty()) {
            PrintError(
                Tr("the box name '%1' cannot be used: %2", {PrintableText(str), strProblem}));
            return false;
        }
    }
    return true;
}

// The box file's own element: the root of the document holding documents.
XmlElement RootOf(const XmlElement& documents) {
    // Climbs from the node to the document and takes the first child that is an element, which
    // passes over an XML declaration or a comment ahead of it.
    return XmlElement(documents.Node().root().find_child(
        [](const pugi::xml_node& node) { return node.type() == pugi::node_element; }));
}

}  // namespace

std::string NewBoxFile(const std::vector<std::string>& sendTo) {
    XmlDocument xml;
    xml.LoadXML(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<box>\n  <box_list/>\n  "
        "<documents/>\n</box>\n");
    XmlElement list = xml.DocumentElement().SelectSingleNode("box_list");
    std::vector<std::string> seen;
    for (const std::string& strName : sendTo) {
        // A name given twice is written once, at its first place: a, b, a becomes a, b. The
        // comparison is exact, so letter case counts.
        if (std::find(seen.begin(), seen.end(), strName) != seen.end()) continue;
        seen.push_back(strName);
        list.AppendChild("boxname").SetText(strName);
    }
    return xml.Xml();
}

// Edits the parsed tree in place. The result tells the caller whether there is anything to write
// back.
bool ApplyBoxList(XmlElement& documents, const std::vector<std::string>& names, bool fAllow) {
    XmlElement root = RootOf(documents);
    XmlElement list = root.SelectSingleNode("box_list");
    bool fChanged = false;
    if (fAllow) {
        if (!list) list = root.AppendChild("box_list");
        for (const std::string& strName : names) {
            bool fListed = false;
            // The entries are selected anew for each name, so a name given twice is found listed
            // the second time round and is not added again.
            for (const XmlElement& entry : list.SelectNodes("boxname"))
                fListed = fListed || entry.Text() == strName;
            if (fListed) continue;
            list.AppendChild("boxname").SetText(strName);
            fChanged = true;
        }
        return fChanged;
    }
    // Out of every box list of the root: the refresh reads them all.
    for (const XmlElement& entry : root.SelectNodes("box_list/boxname")) {
        // Every entry with a matching name goes, duplicates included; one left behind would keep
        // the box allowed.
        if (std::find(names.begin(), names.end(), entry.Text()) == names.end()) continue;
        // The entry is removed through its own parent, because with several box lists that parent
        // can differ from one entry to the next.
        XmlElement(entry.Node().parent()).RemoveChild(entry);
        fChanged = true;
    }
    return fChanged;
}

bool HoldsBoxList(const XmlElement& documents, const std::vector<std::string>& names, bool fAllow) {
    const std::vector<XmlElement> entries = RootOf(documents).SelectNodes("box_list/boxname");
    for (const std::string& strName : names) {
        const bool fListed =
            std::any_of(entries.begin(), entries.end(),
                        [&](const XmlElement& entry) { return entry.Text() == strName; });
        // Allow needs every name listed, deny needs none listed. With a listed and b not, the
        // answer for both names is false either way. An empty set of names always holds.
        if (fListed != fAllow) return false;
    }
    return true;
}

int BoxAdmin::Create(const std::string& strName, const std::vector<std::string>& sendTo) {
    if (!NamesUsable(strName, sendTo)) return kExitUsage;
    const std::string strPath = m_inbox.GetFullBoxConfigPath(strName);
    const std::string strExists =
        Tr("the box '%1' exists already; nothing was changed", {PrintableText(strName)});
    auto answered = [](const HttpResponse& response) {
        return !response.fTransportError && !response.fCancelled;
    };
    // Whether the name is free as the server has it now: nothing there, or
    // an empty file (a lock taken on a missing file leaves one on some
    // servers). Read first, since some servers ignore If-None-Match and
    // would let the write replace a whole box.
    enum class Slot { Free, Empty, Taken, Failed };
    std::string strEmptyTag;
    auto look = [&]() {
        const HttpResponse read = m_inbox.FetchDocument(strPath);
        if (answered(read) && read.iStatus == kStatusNotFound) return Slot::Free;
        if (!read.IsOK()) {
            PrintError(
                Tr("cannot create the box '%1': could not tell whether it exists (%2); "
                   "nothing was changed",
                   {PrintableText(strName), DescribeTransferFailure(read)}));
            return Slot::Failed;
        }
        if (!read.strBody.empty()) return Slot::Taken;
        strEmptyTag = read.strETag;
        return Slot::Empty;
    };
    Slot slot = look();
    if (slot == Slot::Failed) return kExitFailure;
    if (slot == Slot::Taken) {
        PrintError(strExists);
        return kExitNameInUse;
    }
    // Under the lock where the server offers one: between the read and the
    // write nobody else can create the box then.
    BoxFileLock lock(m_inbox, strPath, strName);
    // Asked of the folder: lighttpd leaves an OPTIONS of a missing file
    // unanswered.
    if (BoxFileLock::IsOffered(m_inbox, strPath.substr(0, strPath.rfind('/') + 1))) {
        lock.Take();
        if (lock.Held()) {
            slot = look();
            if (slot == Slot::Failed) return kExitFailure;
            if (slot == Slot::Taken) {
                PrintError(strExists);
                return kExitNameInUse;
            }
        } else if (lock.GrantedWithoutToken()) {
            // As the box-file store does: no more locks on this server.
            m_inbox.NoteLocksOffered(m_inbox.strServerRoot(), false);
            PrintError(
                Tr("the server granted a lock on the box file of '%1' but sent no lock "
                   "token that can be used; writing without the lock",
                   {PrintableText(strName)}));
        }
    }
    HttpRequest request;
    request.strURL = strPath;
    request.strBody = NewBoxFile(sendTo);
    if (slot == Slot::Free) {
        request.strIfNoneMatch = "*";
    } else {
        request.strIfMatch = BoxFileStore::PolicyFor(m_inbox).IfMatchFor(strEmptyTag);
    }
    if (lock.Held()) request.vecHeaders.push_back(lock.IfHeader());
    const HttpResponse response = m_inbox.PutDocument(request);
    if (answered(response) && response.iStatus == kStatusPreconditionFailed) {
        PrintError(strExists);
        return kExitNameInUse;
    }
    if (!response.IsSuccess()) {
        PrintError(Tr("cannot create the box '%1': %2",
                      {PrintableText(strName), DescribeTransferFailure(response)}));
        return kExitFailure;
    }
    PrintOut(PrintableText(strName) + "\n");
    WarnOfMissingBoxes(strName, sendTo);
    return kExitOK;
}

void BoxAdmin::WarnOfMissingBoxes(const std::string& strName,
                                  const std::vector<std::string>& others) {
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (std::find(others.begin(), others.begin() + std::ptrdiff_t(i), others[i]) !=
            others.begin() + std::ptrdiff_t(i))
            continue;  // named twice
        const HttpResponse read = m_inbox.FetchDocument(m_inbox.GetFullBoxConfigPath(others[i]));
        const bool fAnswered = !read.fTransportError && !read.fCancelled;
        // An empty file counts as no box, as for box create.
        if (fAnswered && (read.iStatus == kStatusNotFound || (read.IsOK() && read.strBody.empty())))
            PrintError(
                Tr("warning: there is no box '%1' on the server yet: '%2' lists it, but "
                   "nothing can be sent to it until it is made (box create %3)",
                   {PrintableText(others[i]), PrintableText(strName), PrintableText(others[i])}));
    }
}

int BoxAdmin::Allow(const std::string& strName, const std::vector<std::string>& others) {
    return ChangeBoxList(strName, others, true);
}

int BoxAdmin::Deny(const std::string& strName, const std::vector<std::string>& others) {
    return ChangeBoxList(strName, others, false);
}

int BoxAdmin::ChangeBoxList(const std::string& strName, const std::vector<std::string>& others,
                            bool fAllow) {
    if (!NamesUsable(strName, others)) return kExitUsage;
    BoxChange change;
    change.apply = [&](XmlElement& documents, std::string&, XmlTextEdits&) {
        return ApplyBoxList(documents, others, fAllow) ? ChangeVerdict::Write
                                                       : ChangeVerdict::Nothing;
    };
    change.holds = [&](const XmlElement& documents) {
        return HoldsBoxList(documents, others, fAllow);
    };
    const UpdateResult result = BoxFileStore(m_inbox).Update(strName, change);
    if (!result) {
        PrintError(result.strWhy);
        return kExitFailure;
    }
    // Only once the list was changed: nothing to do costs the one read.
    if (fAllow && result.fWritten) WarnOfMissingBoxes(strName, others);
    return kExitOK;
}

int BoxAdmin::Show(const std::string& strName) {
    if (!NamesUsable(strName, {})) return kExitUsage;
    const std::string strPath = m_inbox.GetFullBoxConfigPath(strName);
    const HttpResponse response = m_inbox.FetchDocument(strPath);
    if (!response.fTransportError && !response.fCancelled && response.iStatus == kStatusNotFound) {
        PrintError(Tr("there is no box '%1' on the server", {PrintableText(strName)}));
        return kExitFailure;
    }
    if (!response.IsOK()) {
        PrintError(Tr("cannot read the box '%1': %2",
                      {PrintableText(strName), DescribeTransferFailure(response)}));
        return kExitFailure;
    }
    XmlDocument xml;
    XmlElement documents;
    if (xml.LoadXML(response.strBody)) documents = xml.SelectFirstAnywhere("documents");
    if (!documents) {
        PrintError(Tr("the file of the box '%1' is not a box file", {PrintableText(strName)}));
        return kExitFailure;
    }
    // As list prints the own box: tab-separated, one entry a line.
    std::string strOut;
    for (const XmlElement& entry : xml.DocumentElement().SelectNodes("box_list/boxname"))
        strOut += "box\t" + PrintableText(entry.Text()) + "\n";
    for (const XmlElement& entry : documents.SelectNodes("document"))
        strOut += std::string(entry.GetAttribute("new") == "yes" ? "new" : "read") + "\t" +
                  PrintableText(entry.Text()) + "\n";
    PrintOut(strOut);
    FlushOut();
    return kExitOK;
}

}  // namespace parvane::cli
