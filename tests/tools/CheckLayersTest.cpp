// SPDX-License-Identifier: GPL-3.0-or-later
// scripts/check-layers: the repository's core passes, and each kind of
// upward include, and each Inbox named as a type, in a folder below the
// session fails it, named by file and line; what is allowed leaves it passing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ApacheServer.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using parvane::test::RunWithInput;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

const fs::path kScript = fs::path(PARVANE_SOURCE_DIR) / "scripts/check-layers";

// The script's exit code over root; its standard error in *pstrOut.
int CheckLayers(const fs::path& root, std::string* pstrOut) {
    return RunWithInput({"sh", "-c", "exec \"$0\" \"$1\" 2>&1", kScript.string(), root.string()},
                        "", pstrOut);
}

TEST(CheckLayers, TheRepositoryPasses) {
    std::string strOut;
    EXPECT_EQ(CheckLayers(PARVANE_SOURCE_DIR, &strOut), 0) << strOut;
    EXPECT_EQ(strOut, "");
}

struct IncludeCase {
    const char* pszFile;  // under core/
    const char* pszLine;
    bool fUpward;
};

const IncludeCase kCases[] = {
    {"box/BoxFileStore.cpp", "#include \"Inbox.h\"", true},
    {"lists/DocDetails.cpp", "#include \"ops/Sending.h\"", true},
    {"net/Inet.h", "#include \"../Inbox.h\"", true},
    {"xml/Xml.cpp", "#include <Inbox.h>", true},
    {"config/ConfigWriter.cpp", "  #  include \"ops/Refresh.h\"", true},
    {"box/BoxFileLock.h", "#include \"box/BoxSession.h\"", false},
    {"lists/ListItems.cpp", "// Inbox.h keeps the lists; ops/Marking.h marks them.", false},
    {"ops/Marking.cpp", "#include \"Inbox.h\"", false},
    {"Inbox.h", "#include \"ops/Removing.h\"", false},
    {"net/S3Policy.h", "#include \"net/ServerPolicy.h\"", false},
    {"box/BoxProbe.h", "class Inbox;", true},
    {"lists/DocDetails.h", "    explicit DocDetailsCache(Inbox& inbox);", true},
    {"box/BoxFileStore.cpp", "const ServerPolicy& PolicyFor(const Inbox &inbox);", true},
    {"box/BoxFileLock.h", "    Inbox* m_pInbox;", true},
    {"box/BoxSession.h", "// Inbox implements it; an Inbox& is never taken here.", false},
    {"ops/Removing.h", "class Inbox;", false},
    {"box/BoxFileLock.h", "    BoxSession& m_session;  // an InboxLike& would be another type",
     false},
};

TEST(CheckLayers, FailsOnEachUpwardIncludeAndOnNoOther) {
    for (const IncludeCase& c : kCases) {
        SCOPED_TRACE(std::string(c.pszFile) + ": " + c.pszLine);
        TempDir root;
        const fs::path file = root.Path() / "core" / c.pszFile;
        fs::create_directories(file.parent_path());
        fs::create_directories(root.Path() / "core/box");
        WriteFile(file, "// SPDX-License-Identifier: GPL-3.0-or-later\n" + std::string(c.pszLine) +
                            "\n#include <string>\n");
        std::string strOut;
        const int iExit = CheckLayers(root.Path(), &strOut);
        if (c.fUpward) {
            EXPECT_EQ(iExit, 1) << strOut;
            EXPECT_NE(strOut.find("core/" + std::string(c.pszFile) + ":2:"), std::string::npos)
                << strOut;
        } else {
            EXPECT_EQ(iExit, 0) << strOut;
            EXPECT_EQ(strOut, "");
        }
    }
}

TEST(CheckLayers, NamesEveryOffenderNotOnlyTheFirst) {
    TempDir root;
    fs::create_directories(root.Path() / "core/box");
    fs::create_directories(root.Path() / "core/lists");
    WriteFile(root.Path() / "core/box/A.cpp", "#include \"Inbox.h\"\n");
    WriteFile(root.Path() / "core/lists/B.cpp", "#include <vector>\n#include \"ops/Opening.h\"\n");
    std::string strOut;
    EXPECT_EQ(CheckLayers(root.Path(), &strOut), 1);
    EXPECT_NE(strOut.find("core/box/A.cpp:1:"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("core/lists/B.cpp:2:"), std::string::npos) << strOut;
}

}  // namespace
