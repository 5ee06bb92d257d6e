// SPDX-License-Identifier: GPL-3.0-or-later
// parvane-bench SUBCOMMAND --option value ...: the measuring programs that
// bench/run drives. Each prints its figures as "RESULT key=value ..." lines.
#include <curl/curl.h>

#include <QApplication>
#include <cstdio>
#include <exception>
#include <string>

#include "BenchCommon.h"

namespace parvane::bench {
int RunRefreshBench(const Args& args);
int RunNameCheckBench(const Args& args);
int RunPollerBench(const Args& args);
int RunApacheHost(const Args& args);
int RunCaptionWait(const Args& args);
int RunDetailsBench(const Args& args);
int RunWindowBench(const Args& args);
int RunMakeBox(const Args& args);
int RunSendMoveBench(const Args& args);
}  // namespace parvane::bench

int main(int argc, char** argv) {
    using namespace parvane::bench;
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: parvane-bench "
            "refresh|namecheck|pollers|serve-apache|startup|details|window|make-box|sendmove "
            "--option value...\n");
        return 1;
    }
    const std::string strCommand = argv[1];
    curl_global_init(CURL_GLOBAL_DEFAULT);
    try {
        const Args args(argc, argv, 2);
        if (strCommand == "refresh") {
            // The list views need a display; offscreen when there is none.
            if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
            int iQtArgc = 1;
            QApplication app(iQtArgc, argv);
            return RunRefreshBench(args);
        }
        if (strCommand == "namecheck") return RunNameCheckBench(args);
        if (strCommand == "pollers") return RunPollerBench(args);
        if (strCommand == "serve-apache") return RunApacheHost(args);
        if (strCommand == "startup") return RunCaptionWait(args);
        if (strCommand == "details" || strCommand == "window") {
            int iQtArgc = 1;
            QApplication app(iQtArgc, argv);
            return strCommand == "details" ? RunDetailsBench(args) : RunWindowBench(args);
        }
        if (strCommand == "make-box") return RunMakeBox(args);
        if (strCommand == "sendmove") return RunSendMoveBench(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "parvane-bench %s: %s\n", strCommand.c_str(), e.what());
        return 1;
    }
    std::fprintf(stderr, "parvane-bench: unknown command %s\n", strCommand.c_str());
    return 1;
}
