// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliProgress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "OutputText.h"
#include "Translation.h"

namespace parvane::cli {

namespace {

constexpr auto kShowAfter = std::chrono::milliseconds(1000);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// The handler does nothing but set this flag, of a type that may be written from a signal handler;
// Update reads it.
volatile sig_atomic_t g_fInterrupted = 0;
struct sigaction g_saOldInt;

void OnInterrupt(int) { g_fInterrupted = 1; }

std::string FormatBytes(std::int64_t iBytes) {
    char sz[32];
    const double d = static_cast<double>(iBytes);
    if (iBytes < 1024) {
        std::snprintf(sz, sizeof sz, "%lld B", static_cast<long long>(iBytes));
    } else if (iBytes < 1024LL * 1024) {
        std::snprintf(sz, sizeof sz, "%.1f KiB", d / 1024);
    } else if (iBytes < 1024LL * 1024 * 1024) {
        std::snprintf(sz, sizeof sz, "%.1f MiB", d / (1024 * 1024));
    } else {
        std::snprintf(sz, sizeof sz, "%.2f GiB", d / (1024.0 * 1024 * 1024));
    }
    return sz;
}

// Continues after a partial write and gives up on an error, which costs no more than a piece of
// the display.
void WriteAll(int iFd, const std::string& str) {
    size_t i = 0;
    while (i < str.size()) {
        ssize_t n = write(iFd, str.data() + i, str.size() - i);
        if (n <= 0) return;
        i += static_cast<size_t>(n);
    }
}

}  // namespace

CliProgress::CliProgress(int iFd) : m_iFd(iFd) {}

// Restores SIGINT even when the owner goes away in the middle of a transfer.
CliProgress::~CliProgress() {
    if (m_fActive) End();
}

void CliProgress::Begin(const std::string& strName, bool fUpload) {
    // Without this, a second Begin would save OnInterrupt itself as the old action, and ^C would
    // never end the program again.
    if (m_fActive) End();
    m_strName = strName;
    m_fUpload = fUpload;
    m_fActive = true;
    m_fShown = false;
    m_strLastLine.clear();
    m_tBegin = std::chrono::steady_clock::now();
    g_fInterrupted = 0;
    struct sigaction sa = {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &g_saOldInt);
}

bool CliProgress::Update(std::int64_t iDone, std::int64_t iTotal) {
    if (!m_fActive) return true;
    const auto tNow = std::chrono::steady_clock::now();
    // m_tLastDraw may still stem from the previous transfer, so it counts only once this one has
    // drawn.
    if (tNow - m_tBegin >= kShowAfter && (!m_fShown || tNow - m_tLastDraw >= kRedrawEvery)) {
        Draw(iDone, iTotal);
        m_tLastDraw = tNow;
    }
    return !g_fInterrupted;
}

void CliProgress::End() {
    if (!m_fActive) return;
    m_fActive = false;
    sigaction(SIGINT, &g_saOldInt, nullptr);
    if (m_fShown) WriteAll(m_iFd, "\r\x1b[K");
    m_fShown = false;
}

void CliProgress::Draw(std::int64_t iDone, std::int64_t iTotal) {
    std::string strLine = FormatLine(m_strName, m_fUpload, iDone, iTotal, TerminalWidth());
    if (m_fShown && strLine == m_strLastLine) return;
    m_fShown = true;
    // The line is overwritten from column one, and the escape sequence clears what a longer
    // earlier line left behind.
    WriteAll(m_iFd, "\r" + strLine + "\x1b[K");
    m_strLastLine = std::move(strLine);
}

int CliProgress::TerminalWidth() const {
    struct winsize ws = {};
    if (ioctl(m_iFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

std::string CliProgress::FormatLine(const std::string& strName, bool fUpload, std::int64_t iDone,
                                    std::int64_t iTotal, int iWidth) {
    std::string strTail = " " + FormatBytes(iDone);
    int iPercent = -1;
    std::string strPercent;  // " NNN%"
    if (iTotal > 0) {
        iPercent = static_cast<int>(iDone >= iTotal ? 100 : iDone * 100 / iTotal);
        char sz[16];
        std::snprintf(sz, sizeof sz, " %3d%%", iPercent);
        strPercent = sz;
        // TRANSLATORS: the bytes moved so far (with a space before them) and
        // the whole size.
        strTail = strPercent + Tr("%1 of %2", {strTail, FormatBytes(iTotal)});
    }
    std::string strHead = fUpload ? Tr("sending %1", {PrintableText(strName)})
                                  : Tr("receiving %1", {PrintableText(strName)});
    // A narrow terminal keeps the percent alone. Widths are columns, not
    // bytes: a name may hold wide or many-byte characters.
    const int iTail = TextColumns(strTail);
    if (iPercent >= 0 && iTail + 12 >= iWidth) strTail = strPercent;
    // Leave the last column free so the cursor never wraps.
    const int iRoom = iWidth - 1 - TextColumns(strTail);
    const int iBar = iRoom - 12 - 3;  // the name keeps at least 12 columns
    std::string strBar;
    if (iPercent >= 0 && iBar >= 10) {
        const int iBarWidth = std::min(iBar, 40);
        const int iFull = iBarWidth * iPercent / 100;
        strBar = " [" + std::string(iFull, '#') + std::string(iBarWidth - iFull, '-') + "]";
    }
    const int iHeadRoom = iRoom - static_cast<int>(strBar.size());
    if (iHeadRoom < TextColumns(strHead)) {
        strHead = iHeadRoom > 3 ? CutToColumns(strHead, iHeadRoom - 3) + "..." : std::string();
    }
    std::string strLine = strHead + strBar + strTail;
    if (iWidth > 1 && TextColumns(strLine) >= iWidth) strLine = CutToColumns(strLine, iWidth - 1);
    return strLine;
}

}  // namespace parvane::cli
