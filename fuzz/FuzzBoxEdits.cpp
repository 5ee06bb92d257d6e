// SPDX-License-Identifier: GPL-3.0-or-later
// A box file as the server might serve it, changed as an update changes it:
// read for deciding, the change said in edits of the text as read, and the
// text to write made as the update makes it. Where the edits are written,
// the file must read as the whole rewrite of the same change reads, and
// every byte but those of the entries taken out and the one put in must
// stay as read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BoxEditCheck.h"
#include "FuzzCheck.h"
#include "xml/Xml.h"

using namespace parvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t iSize) {
    const std::string strText(reinterpret_cast<const char*>(pData), iSize);
    XmlDocument whole;
    if (!whole.LoadXML(strText) || !whole.SelectFirstAnywhere("documents")) return 0;

    // The choices follow from the input, so a finding replays.
    std::minstd_rand rng(static_cast<std::uint32_t>(std::hash<std::string>{}(strText)));
    const std::vector<test::BoxEditStep> steps = test::DrawSteps(strText, rng);
    const std::size_t iRoom = test::DrawRoom(rng);
    const test::BoxEditOutcome outcome = test::CheckBoxEdit(strText, steps, iRoom);
    for (const std::string& strFault : outcome.faults)
        std::fprintf(stderr, "box edit: %s\n", strFault.c_str());
    if (!outcome.faults.empty()) {
        for (const test::BoxEditStep& step : steps)
            std::fprintf(stderr, "step: \"%s\" remove %d new %d\n", step.strDocName.c_str(),
                         step.fRemove, step.fNew);
        std::fprintf(stderr, "written:\n%s\nrewritten:\n%s\n", outcome.strWritten.c_str(),
                     outcome.strRewritten.c_str());
    }
    FUZZ_CHECK(outcome.faults.empty());
    return 0;
}
