// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/BoxFileStore.h"

#include <algorithm>

#include "Translation.h"
#include "Utils.h"
#include "box/BoxFile.h"
#include "box/BoxFileLock.h"
#include "box/BoxFileUpdate.h"
#include "net/S3Policy.h"
#include "net/TransferFailure.h"
#include "net/inetUtils.h"

namespace parvane {

const ServerPolicy& BoxFileStore::DefaultPolicy() {
    static const ServerPolicy policy;
    return policy;
}

const ServerPolicy& BoxFileStore::PolicyFor(const BoxSession& session) {
    static const S3Policy s3;
    if (session.pServerPolicy()) return *session.pServerPolicy();
    return session.strS3Region().empty() ? DefaultPolicy() : s3;
}

BoxFileStore::BoxFileStore(BoxSession& session) : BoxFileStore(session, PolicyFor(session)) {}

BoxFileStore::BoxFileStore(BoxSession& session, const ServerPolicy& policy)
    : m_session(session), m_policy(policy) {}

UpdateResult BoxFileStore::Update(const std::string& strBoxName, const BoxChange& change) {
    if (const std::string strProblem = BoxNameProblem(strBoxName); !strProblem.empty()) {
        UpdateResult refused;
        refused.strWhy = Sentence(strProblem);
        return refused;
    }
    try {
        BoxFileUpdate update(m_session, m_policy, strBoxName, change, &m_known);
        return update.Run();
    } catch (const std::exception& e) {
        UpdateResult failed;
        failed.strWhy =
            Sentence(Tr("The box file of \"%1\" could not be updated: %2", {strBoxName, e.what()}));
        return failed;
    }
}

HttpResponse BoxFileStore::Look(const std::string& strBoxName) {
    HttpResponse read = m_session.FetchDocument(m_session.GetFullBoxConfigPath(strBoxName), {});
    if (!read.IsOK() || read.strETag.empty() || read.strBody.empty()) return read;
    XmlDocument xml;
    if (!xml.LoadXML(read.strBody, XmlKeep::Content) || !xml.Parsed() ||
        !xml.SelectFirstAnywhere("documents"))
        return read;
    std::string strBody = std::move(read.strBody);
    read.strBody.clear();
    m_known = KnownBoxFile{strBoxName, read, std::move(xml), std::move(strBody)};
    return read;
}

void BoxFileStore::LetGoOfParse() {
    if (m_known) m_known->xml = XmlDocument();
}

UpdateResult BoxFileStore::ConfirmNotListed(const std::string& strBoxName,
                                            const std::string& strDocName) {
    BoxChange check;
    check.apply = [strDocName](XmlElement& documents, std::string& strWhy, XmlTextEdits&) {
        if (!ListsDocument(documents, strDocName)) return ChangeVerdict::Nothing;
        strWhy = Tr("The box file lists \"%1\"", {strDocName});
        return ChangeVerdict::Refuse;
    };
    check.holds = [](const XmlElement&) { return true; };
    return Update(strBoxName, check);
}

namespace changes {

BoxChange Status(const std::string& strDocName, bool fRemove, bool fNew) {
    BoxChange change;
    change.apply = [=](XmlElement& documents, std::string&, XmlTextEdits& edits) {
        ApplyStatus(documents, strDocName, fRemove, fNew, &edits);
        return ChangeVerdict::Write;
    };
    change.holds = [=](const XmlElement& documents) {
        return HoldsStatus(documents, strDocName, fRemove, fNew);
    };
    return change;
}

BoxChange StatusOfListed(const std::string& strDocName, bool fNew, const std::string& strWhyNot) {
    BoxChange change;
    change.apply = [=](XmlElement& documents, std::string& strWhy, XmlTextEdits& edits) {
        if (!ListsDocument(documents, strDocName)) {
            strWhy = strWhyNot;
            return ChangeVerdict::Refuse;
        }
        ApplyStatus(documents, strDocName, false, fNew, &edits);
        return ChangeVerdict::Write;
    };
    change.holds = [=](const XmlElement& documents) {
        return HoldsStatus(documents, strDocName, false, fNew);
    };
    return change;
}

BoxChange Remove(const std::string& strDocName) {
    BoxChange change;
    change.apply = [=](XmlElement& documents, std::string&, XmlTextEdits& edits) {
        if (!ListsDocument(documents, strDocName)) return ChangeVerdict::Nothing;
        ApplyStatus(documents, strDocName, true, false, &edits);
        return ChangeVerdict::Write;
    };
    change.holds = [=](const XmlElement& documents) {
        return !ListsDocument(documents, strDocName);
    };
    return change;
}

BoxChange RequireListed(const std::string& strDocName, const std::string& strWhyNot) {
    BoxChange change;
    change.apply = [=](XmlElement& documents, std::string& strWhy, XmlTextEdits&) {
        if (ListsDocument(documents, strDocName)) return ChangeVerdict::Nothing;
        strWhy = strWhyNot;
        return ChangeVerdict::Refuse;
    };
    change.holds = [](const XmlElement&) { return true; };
    return change;
}

}  // namespace changes

}  // namespace parvane
