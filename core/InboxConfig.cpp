// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <system_error>
#include <vector>

#include "Inbox.h"
#include "Translation.h"
#include "Utils.h"
#include "config/ServerPaths.h"

namespace parvane {

namespace {

// Makes the cache folder unless it is there: one level beside the program,
// with its parents among the user's places. The reason for the user when it
// cannot be made.
bool EnsureCacheFolder(const std::string& strCachePath, bool fWithParents, std::string* pstrWhy) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(strCachePath, ec)) return true;
    if (fs::exists(fs::symlink_status(strCachePath, ec))) {
        *pstrWhy = Tr("something that is not a folder already has that name");
        return false;
    }
    if (fWithParents ? fs::create_directories(strCachePath, ec)
                     : fs::create_directory(strCachePath, ec))
        return true;
    if (fs::is_directory(strCachePath)) return true;  // made meanwhile
    *pstrWhy = ec ? ec.message() : Tr("unknown error");
    return false;
}

// The configuration message for a file that lacks one or both values.
std::string LackingMessage(bool fHasServerRoot, bool fHasBoxName) {
    if (!fHasServerRoot && !fHasBoxName)
        return Tr(
            "Configuration elements server_root and boxname missing, please add them to "
            "%1.",
            {kConfigFileName});
    return Tr("Configuration element %1 missing, please add it to %2.",
              {fHasServerRoot ? "boxname" : "server_root", kConfigFileName});
}

}  // namespace

std::string ConfigMessage(ConfigStatus status, bool fHasServerRoot, bool fHasBoxName) {
    switch (status) {
        case ConfigStatus::Loaded:
            return "";
        case ConfigStatus::Lacking:
            return LackingMessage(fHasServerRoot, fHasBoxName);
        default:
            return Tr("Configuration file missing, please create %1 and configure it properly.",
                      {kConfigFileName});
    }
}

void Inbox::UseConfigLocation(const ConfigLocation& location) {
    m_location = location;
    m_fLocationGiven = true;
    m_strCachePath = location.strCachePath;
}

ConfigStatus Inbox::LoadConfig() {
    // The cache goes where the configuration is: both beside the program, or
    // both among the user's places.
    if (!m_fLocationGiven) m_location = LocateConfig(strAppPath);
    m_strCachePath = m_location.strCachePath;
    std::string strWhy;
    if (MakeCacheFolder(&strWhy)) {
        RemoveStaleDownloads(m_strCachePath);
    } else {
        m_desktop.prompts.MsgBox(Tr("The cache folder %1 could not be created (%2). Documents "
                                    "cannot be opened until it can.",
                                    {m_strCachePath, strWhy}),
                                 kMsgTitle);
    }
    LoadConfigFrom(m_location.strConfigFile, &strWhy);
    if (m_configStatus != ConfigStatus::Loaded)
        m_desktop.prompts.MsgBox(
            ConfigMessage(m_configStatus, m_fConfigHasServerRoot, m_fConfigHasBoxName), kMsgTitle);
    return m_configStatus;
}

bool Inbox::MakeCacheFolder(std::string* pstrWhy) {
    std::string strWhy;
    const bool fMade = EnsureCacheFolder(m_strCachePath, !m_location.fBesideProgram, &strWhy);
    if (pstrWhy) *pstrWhy = strWhy;
    return fMade;
}

bool Inbox::LoadConfigFrom(const std::string& strConfigFile, std::string* pstrWhy) {
    UseSettings({});
    m_fConfigHasServerRoot = m_fConfigHasBoxName = false;
    nodeConfig = XmlElement();
    std::string strWhy;
    if (!xmlConfig.Load(strConfigFile)) {
        std::error_code ec;
        const auto status = std::filesystem::status(strConfigFile, ec);
        const bool fThere = std::filesystem::exists(status);
        m_configStatus = fThere ? ConfigStatus::Malformed : ConfigStatus::Missing;
        // A FIFO or a device there is never read: it could keep the start
        // waiting for ever.
        strWhy = !fThere ? Tr("the configuration file %1 is missing", {strConfigFile})
                 : !std::filesystem::is_regular_file(status)
                     ? Tr("the configuration file %1 is not a regular file", {strConfigFile})
                     : Tr("the configuration file %1 is not well-formed XML", {strConfigFile});
        if (pstrWhy) *pstrWhy = strWhy;
        return false;
    }
    nodeConfig = xmlConfig.DocumentElement();
    // A missing element reads as "", which everything after copes with.
    // The region's presence makes the root an object store's bucket (and
    // prefix).
    UseSettings({.strServerRoot = nodeConfig.SelectSingleNode("server_root").Text(),
                 .strBoxName = nodeConfig.SelectSingleNode("boxname").Text(),
                 .strS3Region = nodeConfig.SelectSingleNode("s3_region").Text()});
    // A relative ca_file is taken from the configuration's folder.
    std::string strCAFile = nodeConfig.SelectSingleNode("ca_file").Text();
    if (!strCAFile.empty() && std::filesystem::path(strCAFile).is_relative())
        strCAFile = (std::filesystem::path(strConfigFile).parent_path() / strCAFile).string();
    UseCAFile(strCAFile);
    m_fConfigHasServerRoot = !m_strServerRoot.empty();
    m_fConfigHasBoxName = !m_strMyBox.empty();
    if (m_fConfigHasServerRoot && m_fConfigHasBoxName) {
        m_configStatus = ConfigStatus::Loaded;
        return true;
    }
    m_configStatus = ConfigStatus::Lacking;
    if (pstrWhy) {
        *pstrWhy = Tr("the configuration file %1 names no %2",
                      {strConfigFile, m_strServerRoot.empty() ? "server_root" : "boxname"});
    }
    return false;
}

bool Inbox::ReloadConfig(std::string* pstrWhy) {
    const std::string strOldRoot = m_strServerRoot;
    const std::string strOldBox = m_strMyBox;
    const std::string strOldRegion = m_strS3Region;
    LoadConfigFrom(m_location.strConfigFile, pstrWhy);
    const bool fOtherServer = m_strServerRoot != strOldRoot || m_strS3Region != strOldRegion;
    if (!fOtherServer && m_strMyBox == strOldBox) return false;
    m_lvDocs.RemoveFlagged(std::vector<bool>(std::size_t(m_lvDocs.Count()), true));
    m_lvBoxes.RemoveFlagged(std::vector<bool>(std::size_t(m_lvBoxes.Count()), true));
    m_docsListedHere.clear();
    m_strTitle = Tr(kStartTitle);
    m_desktop.face.SetCaption(m_strTitle);
    fLoginDeclined = false;
    if (fOtherServer && !strOldRoot.empty()) {
        m_inet.UserName.clear();
        m_inet.Password.clear();
        m_pendingLogin.reset();
        m_strStoredUser.clear();
    }
    return true;
}

void Inbox::UseSettings(const InboxSettings& settings) {
    // Another server's login is its own to ask the keyring for.
    if (settings.strServerRoot != m_strServerRoot) fStoredLoginAsked = false;
    m_strServerRoot = settings.strServerRoot;
    m_strMyBox = settings.strBoxName;
    m_strS3Region = settings.strS3Region;
    m_inet.S3Region = m_strS3Region;
    // The own box's path only for a whole configuration.
    const bool fWhole = !m_strServerRoot.empty() && !m_strMyBox.empty();
    m_strMyBoxPath = fWhole ? GetFullBoxConfigPath(m_strMyBox) : std::string();
}

std::string Inbox::GetFullBoxConfigPath(const std::string& strBoxName) const {
    return BoxConfigPath(m_strServerRoot, strBoxName);
}

std::string Inbox::GetFullDocPath(const std::string& strLocalPath) const {
    return JoinPath(JoinPath(m_strServerRoot, "documents"),
                    LastSegment(m_strServerRoot, strLocalPath));
}

std::string Inbox::GetFullDocLogPath(const std::string& strLocalPath) const {
    std::string strName = strLocalPath;
    for (char& ch : strName) {
        if (ch == '.') ch = '_';
    }
    return JoinPath(JoinPath(m_strServerRoot, "documents"),
                    LastSegment(m_strServerRoot, strName + ".log"));
}

}  // namespace parvane
