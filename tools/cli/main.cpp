// parvane-cli: the inbox from the command line, for scripts and for boxes
// without a desktop. It drives the same inbox core as the desktop client.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliDesktop.h"
#include "CliOptions.h"
#include "CliProgress.h"
#include "CliPrompts.h"
#include "Inbox.h"
#include "Netrc.h"

namespace fs = std::filesystem;
using namespace parvane;
using namespace parvane::cli;

namespace {

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string strWhy;
    std::optional<CliOptions> options = ParseCommandLine(args, strWhy);
    if (!options) {
        PrintError(strWhy);
        std::fputs("Try 'parvane-cli --help'.\n", stderr);
        return kExitUsage;
    }
    if (options->command == Command::Help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitOK;
    }

    CliAnswers answers;
    answers.strDescription = options->strDescription.value_or("");
    answers.strNewName = options->strAs;
    answers.strNetrcFile = options->strNetrcFile;
    CliPrompts prompts(answers);
    CliWindowFace face;
    CliEventPump pump;
    RefusingLauncher launcher;
    CliProgress progress(STDERR_FILENO);
    DesktopServices services{prompts, face, pump, launcher,
                             isatty(STDERR_FILENO) ? &progress : nullptr};

    // The configuration and the cache lie beside the executable, or with
    // --config beside that file, so that each configuration keeps its own
    // copies as each desktop install does.
    std::string strConfigFile;
    std::string strAppPath = ExecutableFolder();
    if (!options->strConfigFile.empty()) {
        std::error_code ec;
        strConfigFile = fs::absolute(options->strConfigFile, ec).string();
        strAppPath = fs::path(strConfigFile).parent_path().string();
    }

    if (strConfigFile.empty()) strConfigFile = strAppPath + "/ParvaneConfig.xml";

    Inbox inbox(services, strAppPath);
    // The configuration is read as the desktop reads it, but the cache
    // folder is made only by the command that needs it, so that a program
    // folder without write rights does not spoil every other command.
    inbox.strCachePath = strAppPath + "/cache";
    if (!inbox.LoadConfigFrom(strConfigFile, &strWhy)) {
        PrintError(strWhy.empty() ? "cannot read the configuration " + strConfigFile : strWhy);
        return kExitUsage;
    }
    prompts.SetServerHost(HostOfURL(inbox.strServerRoot));

    CliCommands commands(inbox);
    switch (options->command) {
        case Command::List:
            return commands.List(options->fJson);
        case Command::Send:
            return commands.Send(*options);
        case Command::Open:
            return commands.Open(*options);
        case Command::Move:
            return commands.Move(*options);
        default:
            return kExitUsage;
    }
}
