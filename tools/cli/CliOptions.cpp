// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliOptions.h"

#include <algorithm>

#include "Translation.h"

namespace parvane::cli {

namespace {

// One row per option. The parser learns from it whether to fetch a value and which commands to
// accept, while storing the value is left to SetOption, so a new row also needs a branch there.
struct OptionSpec {
    const char* pszName;
    bool fTakesValue;
    // The commands that accept it; None stands for every command.
    std::vector<Command> commands;
};

const std::vector<OptionSpec>& Options() {
    static const std::vector<OptionSpec> specs = {
        {"--config", true, {}},
        {"--netrc-file", true, {}},
        {"--cacert", true, {}},
        {"--keyring", false, {}},
        {"--json", false, {Command::List}},
        {"--long", false, {Command::List}},
        {"--to", true, {Command::Send}},
        {"--description", true, {Command::Send}},
        {"--as", true, {Command::Send}},
        {"--output", true, {Command::Open}},
        {"--send-to", true, {Command::Box}},
    };
    return specs;
}

// Matches whole words in exact case: "List" or "li" gives none, which the parser reports as an
// unknown command.
std::optional<Command> CommandNamed(const std::string& strName) {
    if (strName == "list") return Command::List;
    if (strName == "send") return Command::Send;
    if (strName == "open") return Command::Open;
    if (strName == "move") return Command::Move;
    if (strName == "box") return Command::Box;
    if (strName == "remove") return Command::Remove;
    if (strName == "info") return Command::Info;
    if (strName == "help") return Command::Help;
    return std::nullopt;
}

// Used for the message about an option that does not fit. Help and None fall to the empty text,
// but the parser returns for both before it gets that far.
const char* CommandName(Command command) {
    switch (command) {
        case Command::List:
            return "list";
        case Command::Send:
            return "send";
        case Command::Open:
            return "open";
        case Command::Move:
            return "move";
        case Command::Box:
            return "box";
        case Command::Remove:
            return "remove";
        case Command::Info:
            return "info";
        default:
            return "";
    }
}

void SetOption(CliOptions& options, const std::string& strName, const std::string& strValue) {
    if (strName == "--config")
        options.strConfigFile = strValue;
    else if (strName == "--netrc-file")
        options.strNetrcFile = strValue;
    else if (strName == "--cacert")
        options.strCACert = strValue;
    else if (strName == "--keyring")
        options.fKeyring = true;
    else if (strName == "--json")
        options.fJson = true;
    else if (strName == "--long")
        options.fLong = true;
    else if (strName == "--to")
        options.strTo = strValue;
    else if (strName == "--description")
        options.strDescription = strValue;
    else if (strName == "--as")
        options.strAs = strValue;
    else if (strName == "--output")
        options.strOutput = strValue;
    else if (strName == "--send-to") {
        // "A,B" and repeated options add up; an empty part stays, to be
        // refused as a box name.
        size_t iStart = 0;
        for (;;) {
            const size_t iComma = strValue.find(',', iStart);
            options.sendTo.push_back(strValue.substr(iStart, iComma - iStart));
            if (iComma == std::string::npos) break;
            iStart = iComma + 1;
        }
    }
}

}  // namespace

std::optional<CliOptions> ParseCommandLine(const std::vector<std::string>& argv,
                                           std::string& strWhy) {
    CliOptions options;
    // Options are checked against the command once it is known, so they may
    // stand before or after it.
    std::vector<std::string> given;
    bool fOptionsEnded = false;
    bool fHelp = false;
    bool fVersion = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& strArg = argv[i];
        if (!fOptionsEnded && strArg == "--") {
            fOptionsEnded = true;
            continue;
        }
        if (!fOptionsEnded && (strArg == "--help" || strArg == "-h")) {
            fHelp = true;
            continue;
        }
        if (!fOptionsEnded && strArg == "--version") {
            fVersion = true;
            continue;
        }
        if (!fOptionsEnded && strArg.size() > 1 && strArg[0] == '-') {
            std::string strName = strArg;
            std::optional<std::string> value;
            const size_t iEq = strArg.find('=');
            if (strArg.rfind("--", 0) == 0 && iEq != std::string::npos) {
                strName = strArg.substr(0, iEq);
                value = strArg.substr(iEq + 1);
            }
            const OptionSpec* pSpec = nullptr;
            for (const OptionSpec& entry : Options()) {
                if (strName == entry.pszName) pSpec = &entry;
            }
            if (!pSpec) {
                strWhy = Tr("unknown option %1", {strName});
                return std::nullopt;
            }
            if (pSpec->fTakesValue && !value) {
                if (i + 1 >= argv.size()) {
                    strWhy = Tr("option %1 needs a value", {strName});
                    return std::nullopt;
                }
                value = argv[++i];
            } else if (!pSpec->fTakesValue && value) {
                strWhy = Tr("option %1 takes no value", {strName});
                return std::nullopt;
            }
            SetOption(options, strName, value.value_or(""));
            given.push_back(strName);
            continue;
        }
        if (options.command == Command::None) {
            std::optional<Command> command = CommandNamed(strArg);
            if (!command) {
                strWhy = Tr("unknown command %1", {strArg});
                return std::nullopt;
            }
            options.command = *command;
            continue;
        }
        options.args.push_back(strArg);
    }
    if (fHelp || options.command == Command::Help) {
        options.command = Command::Help;
        return options;
    }
    if (fVersion) {
        options.command = Command::Version;
        return options;
    }
    if (options.command == Command::None) {
        strWhy = Tr("no command given");
        return std::nullopt;
    }
    for (const std::string& strName : given) {
        for (const OptionSpec& entry : Options()) {
            if (strName != entry.pszName || entry.commands.empty()) continue;
            bool fAllowed = false;
            for (Command command : entry.commands)
                fAllowed = fAllowed || command == options.command;
            if (!fAllowed) {
                strWhy =
                    Tr("option %1 does not go with %2", {strName, CommandName(options.command)});
                return std::nullopt;
            }
        }
    }
    const size_t nArgs = options.args.size();
    switch (options.command) {
        case Command::List:
            if (nArgs != 0) strWhy = Tr("list takes no arguments");
            break;
        case Command::Send:
            if (nArgs == 0)
                strWhy = Tr("send needs at least one FILE");
            else if (options.strAs && nArgs != 1)
                strWhy = Tr("--as goes with one FILE only");
            break;
        case Command::Open:
            if (nArgs != 1) strWhy = Tr("open takes one document NAME");
            break;
        case Command::Move:
            if (nArgs != 2) strWhy = Tr("move takes a document NAME and a BOX");
            break;
        case Command::Remove:
            if (nArgs != 1) strWhy = Tr("remove takes one document NAME");
            break;
        case Command::Info:
            if (nArgs != 1) strWhy = Tr("info takes one document NAME");
            break;
        case Command::Box: {
            const std::string strSub = nArgs ? options.args[0] : "";
            if (strSub == "create" || strSub == "show") {
                if (nArgs != 2) strWhy = Tr("box %1 takes one box NAME", {strSub});
            } else if (strSub == "allow" || strSub == "deny") {
                if (nArgs < 3)
                    strWhy = Tr("box %1 takes a box NAME and at least one OTHER box", {strSub});
            } else {
                strWhy = nArgs ? Tr("unknown box command %1", {strSub})
                               : Tr("box needs create, allow, deny or show");
            }
            if (strWhy.empty() && !options.sendTo.empty() && strSub != "create")
                strWhy = Tr("--send-to goes with box create only");
            break;
        }
        default:
            break;
    }
    if (!strWhy.empty()) return std::nullopt;
    return options;
}

std::vector<std::string> CommandNames() {
    return {"list", "send", "open", "move", "box", "remove", "info", "help"};
}

std::vector<std::string> OptionsOf(Command command) {
    std::vector<std::string> names;
    for (const OptionSpec& entry : Options()) {
        if (entry.commands.empty() || std::find(entry.commands.begin(), entry.commands.end(),
                                                command) != entry.commands.end())
            names.push_back(entry.pszName);
    }
    names.push_back("--help");
    names.push_back("--version");
    return names;
}

std::string UsageText() {
    // TRANSLATORS: keep the commands and options as they are, and the
    // descriptions in the column they start in.
    return Tr(R"(Usage: parvane-cli [OPTIONS] COMMAND [ARGS]

Commands:
  list [--long] [--json]
                       the boxes you may send to and the documents of your
                       own box, one per line: "box NAME", "new NAME" or
                       "read NAME" (tab-separated); --long adds who sent
                       each document, its size, when it came and its
                       description: "STATE NAME FROM SIZE RECEIVED
                       DESCRIPTION" (tab-separated); --json for machines,
                       with the same fields
  send FILE... [--to BOX] [--description TEXT] [--as NAME]
                       sends files into BOX (default: your own box);
                       --as NAME is the name to store FILE under when its
                       own name is taken on the server
  open NAME [--output PATH]
                       downloads a document of your box to PATH (default:
                       the cache folder), prints where, and marks it read
  move NAME BOX        moves a document of your box into BOX
  remove NAME          takes a document out of your box; the document stays
                       on the server (another box may list it)
  info NAME            who sent a document of your box, its description,
                       size, time and server path
  box create NAME [--send-to A,B,...]
                       writes a new box file for NAME that may send to the
                       boxes given; an existing box is left as it is (exit 3)
  box allow NAME OTHER...
                       lets the box NAME send to the OTHER boxes (its box
                       list; the rest of the box file is kept)
  box deny NAME OTHER...
                       stops the box NAME sending to the OTHER boxes
  box show NAME        the boxes NAME may send to and its documents, as list
                       prints them

Options:
  --config FILE        the configuration to use instead of ParvaneConfig.xml
                       beside the program (or, without one there,
                       ~/.config/parvane/ParvaneConfig.xml); the cache
                       folder then lies beside FILE
  --netrc-file FILE    take the login from this netrc file (as curl reads
                       it); without it a login is asked on the terminal
  --cacert FILE        trust the certification authority whose certificate
                       (PEM) is in FILE for https, instead of the system's
                       store and the configuration's ca_file
  --keyring            take the login the desktop remembered in the keyring
                       (Secret Service) for this server, before any prompt
  -h, --help           this text
  --version            the version of parvane-cli

Exit status:
  0                    done
  1                    a usage or configuration error
  2                    a server or transfer failure (a box file that could
                       not be read included), or output that could not be
                       written
  3                    the name is in use on the server
)");
}

}  // namespace parvane::cli
