// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of parvane-cli: a command, its arguments and options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace parvane::cli {

enum class Command { None, Help, Version, List, Send, Open, Move, Box, Remove, Info };

struct CliOptions {
    Command command = Command::None;
    std::vector<std::string> args;              // the command's arguments, in order
    std::string strConfigFile;                  // --config
    std::string strNetrcFile;                   // --netrc-file
    std::string strCACert;                      // --cacert
    bool fKeyring = false;                      // --keyring
    bool fJson = false;                         // list --json
    bool fLong = false;                         // list --long
    std::optional<std::string> strTo;           // send --to
    std::optional<std::string> strDescription;  // send --description
    std::optional<std::string> strAs;           // send --as
    std::optional<std::string> strOutput;       // open --output
    std::vector<std::string> sendTo;            // box create --send-to, split at ","
};

// Parses argv (without the program name). On a usage error returns none
// and says why in strWhy.
std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& argv,
                                           std::string& strWhy);

// The text of --help.
std::string UsageText();

// The commands' names, and the options a command takes (--help and
// --version included), as the shell's completion offers them.
std::vector<std::string> CommandNames();
std::vector<std::string> OptionsOf(Command command);

}  // namespace parvane::cli
