// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/BoxProbe.h"

#include "Inbox.h"
#include "Utils.h"
#include "net/TransferFailure.h"

namespace parvane {

std::string CheckSetupValues(const std::string& strServerRoot, const std::string& strBoxName) {
    if (!IsWebRoot(strServerRoot))
        return "The server root must be a web address (http://... or https://...).";
    if (const std::string strProblem = FileNameProblem(strBoxName); !strProblem.empty())
        return "The box name must be a plain name: " + strProblem + ".";
    return "";
}

BoxProbeResult ProbeBox(Inbox& inbox, const std::string& strServerRoot,
                        const std::string& strBoxName) {
    BoxProbeResult result;
    result.strSummary = CheckSetupValues(strServerRoot, strBoxName);
    if (!result.strSummary.empty()) return result;

    const std::string strPath = BoxConfigPath(strServerRoot, strBoxName);
    const HttpResponse response = inbox.FetchBoxOf(strServerRoot, strBoxName);
    const std::string strBox = "\"" + strBoxName + "\"";
    if (response.fTransportError || response.fCancelled) {
        result.strSummary =
            "Could not read " + strPath + ": " + DescribeTransferFailure(response) + ".";
        return result;
    }
    if (response.iStatus == 404) {
        result.strSummary =
            "There is no box " + strBox + " on this server (" + strPath + " was not found).";
        return result;
    }
    if (response.iStatus == 401) {
        result.strSummary = "The server asks for a login; without one the box cannot be read.";
        return result;
    }
    if (!response.IsOK()) {
        result.strSummary =
            "Could not read " + strPath + ": " + DescribeTransferFailure(response) + ".";
        return result;
    }
    XmlDocument xml;
    XmlElement documents;
    if (xml.LoadXML(response.strBody)) documents = xml.SelectFirstAnywhere("documents");
    if (!documents) {
        result.strSummary = "The server has a file at " + strPath + ", but it is not a box file.";
        return result;
    }
    int nDocs = 0;
    int nNew = 0;
    for (const XmlElement& entry : documents.SelectNodes("document")) {
        ++nDocs;
        if (entry.GetAttribute("new") == "yes") ++nNew;
    }
    const int nBoxes =
        static_cast<int>(xml.DocumentElement().SelectNodes("box_list/boxname").size());
    auto count = [](int n, const char* pszOne, const char* pszMany) {
        return std::to_string(n) + " " + (n == 1 ? pszOne : pszMany);
    };
    result.fFound = true;
    result.strSummary = "Found the box " + strBox + ": " + count(nDocs, "document", "documents") +
                        " (" + std::to_string(nNew) + " new); it may send to " +
                        count(nBoxes, "box", "boxes") + ".";
    return result;
}

}  // namespace parvane
