// SPDX-License-Identifier: GPL-3.0-or-later
// A 1 KiB send and a move into boxes of growing size: parvane-cli against
// the curl floor, the same transfers made by one curl process on one kept
// connection (the document, its information file, the box file read whole
// and written whole; for a move, both boxes read and written), without
// Parvane's name check, lock and confirmation. Wall time of the whole
// process and the bytes both ways, counted by the same relay. Each of
// Parvane's operations finds the box last written over a second before (as
// between a user's sends), since a tag made within the same second as a
// write does not tell a later write of that second apart.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "BenchCommon.h"
#include "ByteCountingProxy.h"
#include "TempDir.h"

extern char** environ;

namespace parvane::bench {

namespace fs = std::filesystem;

namespace {

// Runs a program to its end, its output into LOG; whether it succeeded.
bool Run(const std::vector<std::string>& argv, const fs::path& log) {
    std::vector<char*> args;
    for (const std::string& strArg : argv) args.push_back(const_cast<char*>(strArg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int iStatus = 0;
    ::waitpid(pid, &iStatus, 0);
    return WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The box text with one entry more (new) or without one.
std::string WithEntry(std::string strBox, const std::string& strDoc) {
    const std::size_t at = strBox.rfind("  </documents>");
    if (at == std::string::npos) throw std::runtime_error("a box file without its documents");
    strBox.insert(at, "    <document new=\"yes\">" + strDoc + "</document>\n");
    return strBox;
}

std::string WithoutEntry(std::string strBox, const std::string& strDoc) {
    for (const char* pszNew : {"yes", "no"}) {
        const std::string strEntry =
            std::string("    <document new=\"") + pszNew + "\">" + strDoc + "</document>\n";
        const std::size_t at = strBox.find(strEntry);
        if (at != std::string::npos) return strBox.erase(at, strEntry.size());
    }
    throw std::runtime_error("the box does not list " + strDoc);
}

// Files the benchmark writes on a server itself belong to the server's
// user, as those it writes itself (Apache replaces them).
void OwnLike(const fs::path& path, const fs::path& like) {
    struct stat st {};
    if (::stat(like.c_str(), &st) == 0) (void)::chown(path.c_str(), st.st_uid, st.st_gid);
}

void WriteOwned(const fs::path& path, const std::string& strText, const fs::path& like) {
    ReplaceFile(path, strText);
    OwnLike(path, like);
}

}  // namespace

// parvane-bench sendmove --url URL --root ROOT --label L --cli PATH --sizes 0,1000,... --reps N
//   [--settle-ms MS]
int RunSendMoveBench(const Args& args) {
    const std::string strURL = args.Get("url");
    const fs::path root = args.Get("root");
    const std::string strLabel = args.Get("label", "server");
    const std::string strCli = args.Get("cli");
    const int iReps = static_cast<int>(args.GetInt("reps", 5));
    const auto settle = std::chrono::milliseconds(args.GetInt("settle-ms", 1100));
    std::vector<long> sizes;
    {
        const std::string strSizes = args.Get("sizes", "0,1000,10000,100000");
        for (std::size_t pos = 0; pos <= strSizes.size();) {
            std::size_t end = strSizes.find(',', pos);
            if (end == std::string::npos) end = strSizes.size();
            sizes.push_back(std::stol(strSizes.substr(pos, end - pos)));
            pos = end + 1;
        }
    }
    ByteCountingProxy proxy(PortOfURL(strURL));
    test::TempDir temp;
    const fs::path config = temp.Path() / "ParvaneConfig.xml";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<config>\n  <server_root>" << proxy.URL()
                          << "</server_root>\n  <boxname>mover</boxname>\n</config>\n";
    const fs::path small = temp.Path() / "small.bin";
    std::ofstream(small, std::ios::binary) << std::string(1024, 'p');
    const fs::path log = temp.Path() / "run.log";
    const fs::path boxes = root / "boxes";
    const fs::path ownBox = boxes / "mover.box";

    for (long iSize : sizes) {
        const std::string strTarget = "into" + std::to_string(iSize);
        const fs::path targetBox = boxes / (strTarget + ".box");
        std::vector<std::string> docs;
        for (long i = 0; i < iSize; ++i) docs.push_back(LargeDocName(i));
        WriteOwned(targetBox, BoxFileText({"mover"}, docs), boxes);
        WriteOwned(ownBox, BoxFileText({strTarget}, {}), boxes);

        struct Figures {
            std::vector<double> wall;
            std::vector<double> bytes;
        };
        Figures send, sendFloor, move, moveFloor;
        auto measure = [&](Figures& figures, const std::vector<std::string>& argv,
                           const char* pszWhat) {
            proxy.ResetCounters();
            const auto start = Clock::now();
            const bool fOk = Run(argv, log);
            const double wall = SecondsSince(start);
            if (!fOk) throw std::runtime_error(std::string(pszWhat) + " failed: " + ReadText(log));
            figures.wall.push_back(wall);
            figures.bytes.push_back(double(proxy.BytesUp() + proxy.BytesDown()));
        };
        const std::string strBoxURL = proxy.URL() + "boxes/";
        const std::string strDocURL = proxy.URL() + "documents/";
        for (int iRep = 0; iRep < iReps; ++iRep) {
            const std::string strTag = std::to_string(iSize) + "-" + std::to_string(iRep);
            // Send: parvane-cli, then curl's floor of the same transfers.
            const fs::path sent = temp.Path() / ("sent-" + strTag + ".bin");
            fs::copy_file(small, sent, fs::copy_options::overwrite_existing);
            std::this_thread::sleep_for(settle);
            measure(send,
                    {strCli, "--config", config.string(), "send", sent.string(), "--to", strTarget,
                     "--description", "bench"},
                    "parvane-cli send");
            if (ReadText(targetBox).find(sent.filename().string()) == std::string::npos)
                throw std::runtime_error("the send did not list the document in " + strTarget);
            {
                const std::string strDoc = "floor-" + strTag + ".bin";
                const fs::path info = temp.Path() / "info.xml";
                std::ofstream(info, std::ios::binary) << InfoText(strDoc);
                const fs::path next = temp.Path() / "next.box";
                std::ofstream(next, std::ios::binary) << WithEntry(ReadText(targetBox), strDoc);
                measure(
                    sendFloor,
                    {"curl",   "-sS", "-f", "-T", small.string(), strDocURL + strDoc,
                     "--next", "-sS", "-f", "-T", info.string(),  strDocURL + InfoFileName(strDoc),
                     "--next", "-sS", "-f", "-o", "/dev/null",    strBoxURL + strTarget + ".box",
                     "--next", "-sS", "-f", "-T", next.string(),  strBoxURL + strTarget + ".box"},
                    "curl send");
            }
            // Move: a document of the own box into the target, then the
            // floor's own document the same way.
            const std::string strMoved = "moved-" + strTag + ".bin";
            WriteDocument(root, strMoved);
            OwnLike(root / "documents" / strMoved, boxes);
            OwnLike(root / "documents" / InfoFileName(strMoved), boxes);
            WriteOwned(ownBox, WithEntry(ReadText(ownBox), strMoved), boxes);
            std::this_thread::sleep_for(settle);
            measure(move, {strCli, "--config", config.string(), "move", strMoved, strTarget},
                    "parvane-cli move");
            if (ReadText(targetBox).find(strMoved) == std::string::npos ||
                ReadText(ownBox).find(strMoved) != std::string::npos)
                throw std::runtime_error("the move did not move " + strMoved);
            {
                const std::string strDoc = "floormove-" + strTag + ".bin";
                WriteDocument(root, strDoc);
                WriteOwned(ownBox, WithEntry(ReadText(ownBox), strDoc), boxes);
                const fs::path nextTarget = temp.Path() / "next-target.box";
                const fs::path nextOwn = temp.Path() / "next-own.box";
                std::ofstream(nextTarget, std::ios::binary)
                    << WithEntry(ReadText(targetBox), strDoc);
                std::ofstream(nextOwn, std::ios::binary) << WithoutEntry(ReadText(ownBox), strDoc);
                measure(moveFloor, {"curl",
                                    "-sS",
                                    "-f",
                                    "-o",
                                    "/dev/null",
                                    strBoxURL + "mover.box",
                                    "--next",
                                    "-sS",
                                    "-f",
                                    "-o",
                                    "/dev/null",
                                    strBoxURL + strTarget + ".box",
                                    "--next",
                                    "-sS",
                                    "-f",
                                    "-T",
                                    nextTarget.string(),
                                    strBoxURL + strTarget + ".box",
                                    "--next",
                                    "-sS",
                                    "-f",
                                    "-T",
                                    nextOwn.string(),
                                    strBoxURL + "mover.box"},
                        "curl move");
            }
        }
        PrintResult({{"bench", "sendmove"},
                     {"server", strLabel},
                     {"entries", std::to_string(iSize)},
                     {"reps", std::to_string(iReps)},
                     {"box_bytes", std::to_string(fs::file_size(targetBox))},
                     {"send_s", Fixed(Median(send.wall))},
                     {"send_floor_s", Fixed(Median(sendFloor.wall))},
                     {"send_bytes", Fixed(Median(send.bytes), 0)},
                     {"send_floor_bytes", Fixed(Median(sendFloor.bytes), 0)},
                     {"move_s", Fixed(Median(move.wall))},
                     {"move_floor_s", Fixed(Median(moveFloor.wall))},
                     {"move_bytes", Fixed(Median(move.bytes), 0)},
                     {"move_floor_bytes", Fixed(Median(moveFloor.bytes), 0)}});
        fs::remove(targetBox);
    }
    fs::remove(ownBox);
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "documents")) {
        const std::string strName = entry.path().filename().string();
        for (const char* pszPrefix : {"sent-", "floor-", "moved-", "floormove-"})
            if (strName.rfind(pszPrefix, 0) == 0) fs::remove(entry.path());
    }
    return 0;
}

}  // namespace parvane::bench
