// SPDX-License-Identifier: GPL-3.0-or-later
// parvane-cli: the inbox from the command line, for scripts and for boxes
// without a desktop. It drives the same inbox core as the desktop client.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BoxAdmin.h"
#include "CliCommands.h"
#include "CliDesktop.h"
#include "CliOptions.h"
#include "CliProgress.h"
#include "CliPrompts.h"
#include "Inbox.h"
#include "Netrc.h"
#include "ParvaneVersion.h"
#include "StandardOutput.h"
#include "Translation.h"
#ifdef PARVANE_HAVE_KEYRING
#include "SecretServiceStore.h"
#endif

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

// What was written to stdout must have got there: a reader that went away
// or a full disk turns a finished command into a failure, said on stderr.
int CheckOutputWritten(int iExit) {
    const std::optional<std::string> strFailure = OutputFailure();
    if (!strFailure) return iExit;
    PrintError(strFailure->empty() ? Tr("the output could not be written")
                                   : Tr("the output could not be written: %1", {*strFailure}));
    return iExit == kExitOK ? kExitFailure : iExit;
}

int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string strWhy;
    std::optional<CliOptions> options = ParseCommandLine(args, strWhy);
    if (!options) {
        PrintError(strWhy);
        std::fputs(Tr("Try 'parvane-cli --help'.\n").c_str(), stderr);
        return kExitUsage;
    }
    if (options->command == Command::Help) {
        PrintOut(UsageText());
        return kExitOK;
    }
    if (options->command == Command::Version) {
        PrintOut(std::string("parvane-cli ") + kVersion + "\n");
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

    // The configuration decides where the cache lies: beside the program
    // (or beside --config's file) or among the user's places, as for the
    // desktop.
    ConfigLocation location;
    if (!options->strConfigFile.empty()) {
        std::error_code ec;
        location = ConfigBesideFile(fs::absolute(options->strConfigFile, ec).string());
    } else {
        location = LocateConfig(ExecutableFolder());
    }
    const std::string strConfigFile = location.strConfigFile;

    Inbox inbox(services, ExecutableFolder());
    // A run's requests follow each other at once, and its end closes the
    // connection: the first one is not closed after its answer.
    inbox.KeepFirstConnection();
    // The cache folder is made only by the command that needs it, so that a
    // program folder without write rights does not spoil every other
    // command.
    inbox.UseConfigLocation(location);
    if (!inbox.LoadConfigFrom(strConfigFile, &strWhy)) {
        PrintError(strWhy.empty() ? Tr("cannot read the configuration %1", {strConfigFile})
                                  : strWhy);
        return kExitUsage;
    }
    if (!options->strCACert.empty()) {
        std::error_code ec;
        inbox.UseCAFile(fs::absolute(options->strCACert, ec).string());
    }
    prompts.SetServerHost(HostOfURL(inbox.strServerRoot()));
    // An object store sends no challenge: a first request without the keys
    // would only be refused, costing a round trip and its connection.
    if (!inbox.strS3Region().empty()) {
        if (const std::optional<LoginAnswer> login = prompts.LoginAhead())
            inbox.UseLogin(login->strUserName, login->strPassword);
    }
#ifdef PARVANE_HAVE_KEYRING
    SecretServiceStore keyring;
    if (options->fKeyring) {
        if (!keyring.IsAvailable()) {
            PrintError(Tr("--keyring: there is no Secret Service on the session bus"));
            return kExitUsage;
        }
        // Only read: the command line never writes into the keyring.
        inbox.UseCredentialStore(&keyring);
        inbox.TakeStoredLogin();
    }
#else
    if (options->fKeyring) {
        PrintError(Tr("--keyring: this parvane-cli was built without keyring support"));
        return kExitUsage;
    }
#endif

    CliCommands commands(inbox);
    switch (options->command) {
        case Command::List:
            return commands.List(options->fJson, options->fLong);
        case Command::Send:
            return commands.Send(*options);
        case Command::Open:
            return commands.Open(*options);
        case Command::Box: {
            BoxAdmin admin(inbox);
            const std::string& strSub = options->args[0];
            const std::string& strName = options->args[1];
            const std::vector<std::string> others(options->args.begin() + 2, options->args.end());
            if (strSub == "create") return admin.Create(strName, options->sendTo);
            if (strSub == "allow") return admin.Allow(strName, others);
            if (strSub == "deny") return admin.Deny(strName, others);
            return admin.Show(strName);
        }
        case Command::Move:
            return commands.Move(*options);
        case Command::Remove:
            return commands.Remove(options->args[0]);
        case Command::Info:
            return commands.Info(options->args[0]);
        default:
            return kExitUsage;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe fails the write (EPIPE) instead of ending the program
    // unseen, and CheckOutputWritten tells of it.
    std::signal(SIGPIPE, SIG_IGN);
    // The user's language for the messages; what goes to a server or into a
    // file is written the same in every locale. Set before any thread starts.
    std::setlocale(LC_ALL, "");  // NOLINT(concurrency-mt-unsafe)
    UseTranslations(LocaleFolderFor(ExecutableFolder()));
    return CheckOutputWritten(Run(argc, argv));
}
