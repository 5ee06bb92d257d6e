// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/BoxProbe.h"

#include "Translation.h"
#include "Utils.h"
#include "config/ServerPaths.h"
#include "net/TransferFailure.h"
#include "xml/Xml.h"

namespace parvane {

std::string CheckSetupValues(const std::string& strServerRoot, const std::string& strBoxName) {
    if (!IsWebRoot(strServerRoot))
        return Tr("The server root must be a web address (http://... or https://...).");
    if (const std::string strProblem = FileNameProblem(strBoxName); !strProblem.empty())
        return Tr("The box name must be a plain name: %1.", {strProblem});
    return "";
}

BoxProbeResult ProbeBox(BoxSession& session, const std::string& strServerRoot,
                        const std::string& strBoxName) {
    BoxProbeResult result;
    result.strSummary = CheckSetupValues(strServerRoot, strBoxName);
    if (!result.strSummary.empty()) return result;

    const std::string strPath = BoxConfigPath(strServerRoot, strBoxName);
    const HttpResponse response = session.FetchBoxOf(strServerRoot, strBoxName);
    if (!response.Answered()) {
        result.strSummary =
            Tr("Could not read %1: %2.", {strPath, DescribeTransferFailure(response)});
        return result;
    }
    if (response.iStatus == 404) {
        result.strSummary =
            Tr("There is no box \"%1\" on this server (%2 was not found).", {strBoxName, strPath});
        return result;
    }
    if (response.iStatus == 401) {
        result.strSummary = Tr("The server asks for a login; without one the box cannot be read.");
        return result;
    }
    if (!response.IsOK()) {
        result.strSummary =
            Tr("Could not read %1: %2.", {strPath, DescribeTransferFailure(response)});
        return result;
    }
    XmlDocument xml;
    XmlElement documents;
    if (xml.LoadXML(response.strBody)) documents = xml.SelectFirstAnywhere("documents");
    if (!documents) {
        result.strSummary = Tr("The server has a file at %1, but it is not a box file.", {strPath});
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
    result.fFound = true;
    // TRANSLATORS: %2 is "N documents", %3 how many of them are new, %4 "N
    // boxes".
    result.strSummary =
        Tr("Found the box \"%1\": %2 (%3 new); it may send to %4.",
           {strBoxName, TrN("%1 document", "%1 documents", static_cast<unsigned long>(nDocs)),
            std::to_string(nNew), TrN("%1 box", "%1 boxes", static_cast<unsigned long>(nBoxes))});
    return result;
}

}  // namespace parvane
