// SPDX-License-Identifier: GPL-3.0-or-later
// A configuration file of any content, read the way the program reads it at
// start: nothing crashes, the cache folder is made, the message comes
// exactly when the file is not XML, and the paths follow from the values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeDesktop.h"
#include "FuzzCheck.h"
#include "Inbox.h"
#include "Utils.h"
#include "xml/Xml.h"

using namespace parvane;

namespace {

namespace fs = std::filesystem;

// One folder per process, removed when it ends (kept on the heap so that it
// outlives the other statics the exit handler would see destroyed).
const std::string& AppFolder() {
    static const std::string* pstrFolder = [] {
        auto* pstr =
            new std::string((fs::temp_directory_path() / "parvane-fuzz-config-XXXXXX").string());
        FUZZ_CHECK(mkdtemp(pstr->data()) != nullptr);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(AppFolder(), ec);
        });
        return pstr;
    }();
    return *pstrFolder;
}

bool StartsWith(const std::string& str, const std::string& strPrefix) {
    return str.compare(0, strPrefix.size(), strPrefix) == 0;
}

// A path built on a web root stays in its folder: one segment after it, with
// nothing that would end the path or step out of the folder.
void CheckWebPath(const std::string& strRoot, const std::string& strFolder,
                  const std::string& strPath) {
    const std::string strPrefix = JoinPath(JoinPath(strRoot, strFolder), "");
    FUZZ_CHECK(StartsWith(strPath, strPrefix));
    const std::string strRest = strPath.substr(strPrefix.size());
    FUZZ_CHECK(!strRest.empty());
    FUZZ_CHECK(strRest.find_first_of(std::string("/\\?#\0", 5)) == std::string::npos);
    FUZZ_CHECK(strRest != "." && strRest != "..");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t iSize) {
    const std::string strText(reinterpret_cast<const char*>(pData), iSize);
    const std::string strFolder = AppFolder();
    const std::string strConfigFile = strFolder + "/ParvaneConfig.xml";
    {
        std::ofstream out(strConfigFile, std::ios::binary | std::ios::trunc);
        out.write(strText.data(), static_cast<std::streamsize>(strText.size()));
        FUZZ_CHECK(out.good());
    }

    test::FakeDesktop desktop;
    Inbox inbox(desktop.Services(), strFolder);
    inbox.LoadConfig();

    FUZZ_CHECK(inbox.strCachePath() == strFolder + "/cache");
    FUZZ_CHECK(fs::is_directory(inbox.strCachePath()));

    XmlDocument reference;
    const bool fParsed = reference.LoadXML(strText);
    if (!fParsed) {
        FUZZ_CHECK(desktop.prompts.messages.size() == 1);
        FUZZ_CHECK(desktop.prompts.messages[0].strTitle == "Parvane");
        FUZZ_CHECK(inbox.strServerRoot().empty() && inbox.strMyBox().empty() &&
                   inbox.strMyBoxPath().empty());
        return 0;
    }
    const XmlElement root = reference.DocumentElement();
    FUZZ_CHECK(inbox.strServerRoot() == root.SelectSingleNode("server_root").Text());
    FUZZ_CHECK(inbox.strMyBox() == root.SelectSingleNode("boxname").Text());

    const bool fComplete = !inbox.strServerRoot().empty() && !inbox.strMyBox().empty();
    // A file that lacks a value says which, once; a complete one says nothing.
    FUZZ_CHECK(desktop.prompts.messages.size() == (fComplete ? 0u : 1u));
    FUZZ_CHECK(inbox.strMyBoxPath() ==
               (fComplete ? inbox.GetFullBoxConfigPath(inbox.strMyBox()) : ""));
    if (fComplete && IsWebRoot(inbox.strServerRoot())) {
        CheckWebPath(inbox.strServerRoot(), "boxes", inbox.strMyBoxPath());
    }

    // Reading the same file again gives the same values.
    std::string strWhy;
    const std::string strRoot = inbox.strServerRoot(), strBox = inbox.strMyBox(),
                      strPath = inbox.strMyBoxPath();
    FUZZ_CHECK(inbox.LoadConfigFrom(strConfigFile, &strWhy) == fComplete);
    FUZZ_CHECK(fComplete || !strWhy.empty());
    FUZZ_CHECK(inbox.strServerRoot() == strRoot && inbox.strMyBox() == strBox &&
               inbox.strMyBoxPath() == strPath);
    return 0;
}
