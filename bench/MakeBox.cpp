// SPDX-License-Identifier: GPL-3.0-or-later
// parvane-bench make-box --root ROOT --box NAME --entries N:
// a box file of N documents naming alice, bob and carol, each document with
// its information file, for the desktop figures with a large box.
#include <cstdio>
#include <filesystem>

#include "BenchCommon.h"

namespace parvane::bench {

namespace fs = std::filesystem;

int RunMakeBox(const Args& args) {
    const fs::path root = args.Get("root");
    const std::string strBox = args.Get("box");
    const long iSize = args.GetInt("entries", 100000);
    if (strBox.empty()) throw std::runtime_error("make-box needs --box");
    std::vector<std::string> docs;
    for (long i = 0; i < iSize; ++i) {
        docs.push_back(LargeDocName(i));
        WriteDocument(root, docs.back());
    }
    std::vector<std::string> boxes;
    for (const char* pszOther : {"alice", "bob", "carol"})
        if (strBox != pszOther) boxes.emplace_back(pszOther);
    ReplaceFile(root / "boxes" / (strBox + ".box"), BoxFileText(boxes, docs));
    return 0;
}

}  // namespace parvane::bench
