// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Translation.h"
#include "config/ConfigLocation.h"
#include "xml/Xml.h"

namespace parvane {

namespace fs = std::filesystem;

namespace {

const char kTemplate[] =
    "<?xml version=\"1.0\"?>\n<config>\n  <server_root></server_root>\n  "
    "<boxname></boxname>\n</config>\n";

void SetChildText(XmlElement& root, const char* pszName, const std::string& strText) {
    XmlElement child = root.SelectSingleNode(pszName);
    if (!child) child = root.AppendChild(pszName);
    child.SetText(strText);
}

bool WriteAll(int hFile, const std::string& str) {
    size_t iDone = 0;
    while (iDone < str.size()) {
        const ssize_t iWritten = ::write(hFile, str.data() + iDone, str.size() - iDone);
        if (iWritten < 0 && errno == EINTR) continue;
        if (iWritten <= 0) return false;
        iDone += static_cast<size_t>(iWritten);
    }
    return true;
}

std::string ExistsAlready(const std::string& strConfigFile) {
    return Tr("The configuration file %1 exists already and is left as it is.", {strConfigFile});
}

}  // namespace

bool SaveConfig(const std::string& strConfigFile, const std::string& strServerRoot,
                const std::string& strBoxName, bool fReplace, std::string* pstrWhy) {
    const fs::path target(strConfigFile);
    const std::string strFolder = target.parent_path().string();
    auto fail = [&](const std::string& strReason) {
        if (pstrWhy)
            *pstrWhy =
                Tr("The configuration could not be saved: the folder %1 cannot be written "
                   "(%2).",
                   {strFolder, strReason});
        return false;
    };
    std::error_code ec;
    if (!fReplace && fs::exists(fs::symlink_status(target, ec))) {
        if (pstrWhy) *pstrWhy = ExistsAlready(strConfigFile);
        return false;
    }

    XmlDocument xml;
    if (!(fReplace && xml.Load(strConfigFile))) xml.LoadXML(kTemplate);
    XmlElement root = xml.DocumentElement();
    SetChildText(root, "server_root", strServerRoot);
    SetChildText(root, "boxname", strBoxName);
    const std::string strText = xml.Xml();

    fs::create_directories(strFolder, ec);
    if (ec) return fail(ec.message());
    std::string strTemp =
        (fs::path(strFolder) / (std::string(".") + kConfigFileName + ".XXXXXX")).string();
    std::vector<char> name(strTemp.begin(), strTemp.end());
    name.push_back('\0');
    const int hFile = ::mkstemp(name.data());
    if (hFile < 0) return fail(std::generic_category().message(errno));
    strTemp = name.data();
    // Readable as any file the user writes: the configuration holds no secret.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool fOK =
        ::fchmod(hFile, 0666 & ~mask) == 0 && WriteAll(hFile, strText) && ::fsync(hFile) == 0;
    int iError = errno;
    if (::close(hFile) != 0 && fOK) {
        fOK = false;
        iError = errno;
    }
    if (fOK) {
        // Without fReplace the link fails rather than replace a file that
        // appeared meanwhile.
        fOK = fReplace ? ::rename(strTemp.c_str(), strConfigFile.c_str()) == 0
                       : ::link(strTemp.c_str(), strConfigFile.c_str()) == 0;
        iError = errno;
    }
    if (!fOK || !fReplace) ::unlink(strTemp.c_str());
    if (!fOK) {
        if (iError == EEXIST && pstrWhy) {
            *pstrWhy = ExistsAlready(strConfigFile);
            return false;
        }
        return fail(std::generic_category().message(iError));
    }
    return true;
}

}  // namespace parvane
