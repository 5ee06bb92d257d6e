// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's command line. --help and --version are answered
// before QApplication is made, so that they work without a display (on a
// console, over ssh, when the manual page is made); the rest is read once
// QApplication has taken Qt's own options (-platform, -display...).
#pragma once

#include <QCommandLineParser>
#include <optional>

namespace CommandLine {

// Starts with the window hidden behind the tray icon.
constexpr char kHidden[] = "hidden";

// The program's description and options, the same for both readings.
void Describe(QCommandLineParser& parser);

// When argv asks for --help or --version: prints the answer (a usage error
// too) and gives the exit status. None, at no cost, for any other command
// line.
std::optional<int> AnswerWithoutDisplay(int argc, char** argv);

}  // namespace CommandLine
