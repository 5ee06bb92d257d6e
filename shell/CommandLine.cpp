// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QCoreApplication>
#include <cstring>

#include "ParvaneVersion.h"
#include "ShellTranslations.h"

namespace CommandLine {

void Describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine",
        "Parvane watches your box of a shared document inbox on a web server from "
        "the notification area, and sends, moves and opens its documents."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QString::fromLatin1(kHidden),
        QCoreApplication::translate(
            "CommandLine",
            "Start in the notification area: the window shows only when asked for "
            "(as the start at login does).")));
}

std::optional<int> AnswerWithoutDisplay(int argc, char** argv) {
    bool fAsksForText = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        for (const char* pszOption : {"-h", "--help", "--help-all", "-v", "--version"})
            fAsksForText = fAsksForText || std::strcmp(argv[i], pszOption) == 0;
    }
    if (!fAsksForText) return std::nullopt;
    QCoreApplication app(argc, argv);
    // The program's file name, as the version line of command-line tools
    // gives it.
    QCoreApplication::setApplicationName(QStringLiteral("parvane"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(parvane::kVersion));
    const ShellTranslations translations(ShellTranslations::MessagesLocale());
    QCommandLineParser parser;
    Describe(parser);
    // Prints the help, the version or the error, and ends the program.
    parser.process(app);
    return 0;
}

}  // namespace CommandLine
