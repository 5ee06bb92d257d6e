// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The shared libraries the dynamic loader maps before main, as readelf
// lists them for the program.
std::string NeededLibraries(const std::string& strProgram) {
    std::string strOut;
    FILE* pPipe = popen(("readelf -d '" + strProgram + "' 2>/dev/null").c_str(), "r");
    if (!pPipe) return strOut;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pPipe)) {
        const std::string strLine = buf;
        if (strLine.find("(NEEDED)") != std::string::npos) strOut += strLine;
    }
    pclose(pPipe);
    return strOut;
}

// What the desktop program loads only when it first needs it stays out of
// what is mapped before its window can show.
// GIO comes with the first document opened, libsecret with the first
// question to a Secret Service.
TEST(StartupLibraries, TheProgramLoadsGioAndLibsecretItself) {
    const std::string strNeeded = NeededLibraries(PARVANE_BIN_DIR "/parvane");
    ASSERT_NE(strNeeded.find("libQt6Widgets"), std::string::npos) << "readelf gave no list";
    for (const char* pszLibrary : {"libgio", "libgobject", "libsecret"}) {
        EXPECT_EQ(strNeeded.find(pszLibrary), std::string::npos) << pszLibrary << " in\n"
                                                                 << strNeeded;
    }
}

}  // namespace
