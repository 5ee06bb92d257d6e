// SPDX-License-Identifier: GPL-3.0-or-later
// A progress bar on stderr for long transfers. It shows only when stderr is
// a terminal and a transfer has lasted about a second; an interrupt (^C)
// while it runs cancels that transfer instead of ending the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Desktop.h"

namespace parvane::cli {

class CliProgress : public TransferProgress {
public:
    explicit CliProgress(int iFd);
    ~CliProgress() override;

    void Begin(const std::string& strName, bool fUpload) override;
    bool Update(std::int64_t iDone, std::int64_t iTotal) override;
    void End() override;

    // The bar's line for a state: name, percent (when the total is known)
    // and bytes, fitted into iWidth columns.
    static std::string FormatLine(const std::string& strName, bool fUpload, std::int64_t iDone,
                                  std::int64_t iTotal, int iWidth);

private:
    void Draw(std::int64_t iDone, std::int64_t iTotal);
    int TerminalWidth() const;

    int m_iFd;
    std::string m_strName;
    bool m_fUpload = false;
    bool m_fActive = false;
    bool m_fShown = false;
    std::string m_strLastLine;
    std::chrono::steady_clock::time_point m_tBegin;
    std::chrono::steady_clock::time_point m_tLastDraw;
};

}  // namespace parvane::cli
