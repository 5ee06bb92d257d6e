#include <filesystem>
#include <system_error>

#include "Inbox.h"
#include "Utils.h"

namespace parvane {

namespace {

const char kConfigMissing[] = "Configuration file missing, please create ParvaneConfig.xml and configure it properly.";

// Makes the cache folder (one level) unless it is there; the reason for the
// user when it cannot be made.
bool EnsureCacheFolder(const std::string& strCachePath, std::string* pstrWhy) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(strCachePath, ec)) return true;
    if (fs::exists(fs::symlink_status(strCachePath, ec))) {
        *pstrWhy = "something that is not a folder already has that name";
        return false;
    }
    if (fs::create_directory(strCachePath, ec)) return true;
    if (fs::is_directory(strCachePath)) return true;  // made meanwhile
    *pstrWhy = ec ? ec.message() : "unknown error";
    return false;
}

// On a web root the last segment of a server path is percent-encoded, so a
// name read from a box file or typed by a user cannot step out of its folder
// or turn into a query or fragment.
std::string LastSegment(const std::string& strServerRoot, const std::string& strName) {
    return IsWebRoot(strServerRoot) ? EncodePathSegment(strName) : strName;
}

}  // namespace

void Inbox::LoadConfig() {
    // This platform's separator; the configuration and cache lie beside the
    // executable.
    strCachePath = strAppPath + "/cache";
    std::string strWhy;
    if (!EnsureCacheFolder(strCachePath, &strWhy)) {
        m_desktop.prompts.MsgBox("The cache folder " + strCachePath + " could not be created (" + strWhy +
                                     "). Documents cannot be opened until it can.",
                                 kMsgTitle);
    }
    const std::string strConfigFile = strAppPath + "/ParvaneConfig.xml";
    if (!LoadConfigFrom(strConfigFile, &strWhy) && !nodeConfig) {
        m_desktop.prompts.MsgBox(kConfigMissing, kMsgTitle);
    }
}

bool Inbox::LoadConfigFrom(const std::string& strConfigFile, std::string* pstrWhy) {
    strServerRoot.clear();
    strS3Region.clear();
    inet.S3Region.clear();
    strMyBox.clear();
    strMyBoxPath.clear();
    nodeConfig = XmlElement();
    std::string strWhy;
    if (!xmlConfig.Load(strConfigFile)) {
        std::error_code ec;
        strWhy = std::filesystem::exists(strConfigFile, ec)
                     ? "the configuration file " + strConfigFile + " is not well-formed XML"
                     : "the configuration file " + strConfigFile + " is missing";
        if (pstrWhy) *pstrWhy = strWhy;
        return false;
    }
    nodeConfig = xmlConfig.DocumentElement();
    // A missing element reads as "", which everything after copes with.
    strServerRoot = nodeConfig.SelectSingleNode("server_root").Text();
    strMyBox = nodeConfig.SelectSingleNode("boxname").Text();
    // Its presence makes the root an object store's bucket (and prefix).
    strS3Region = nodeConfig.SelectSingleNode("s3_region").Text();
    inet.S3Region = strS3Region;
    if (!strServerRoot.empty() && !strMyBox.empty()) {
        strMyBoxPath = GetFullBoxConfigPath(strMyBox);
        return true;
    }
    if (pstrWhy) {
        *pstrWhy = "the configuration file " + strConfigFile + " names no " +
                   (strServerRoot.empty() ? "server_root" : "boxname");
    }
    return false;
}

std::string Inbox::GetFullBoxConfigPath(const std::string& strBoxName) const {
    return JoinPath(JoinPath(strServerRoot, "boxes"), LastSegment(strServerRoot, strBoxName + ".box"));
}

std::string Inbox::GetFullDocPath(const std::string& strLocalPath) const {
    return JoinPath(JoinPath(strServerRoot, "documents"), LastSegment(strServerRoot, strLocalPath));
}

std::string Inbox::GetFullDocLogPath(const std::string& strLocalPath) const {
    std::string strName = strLocalPath;
    for (char& ch : strName) {
        if (ch == '.') ch = '_';
    }
    return JoinPath(JoinPath(strServerRoot, "documents"), LastSegment(strServerRoot, strName + ".log"));
}

}  // namespace parvane
