// SPDX-License-Identifier: GPL-3.0-or-later
// How a refresh of a large, changed box file compares with the least work
// the same answer needs: fetching the file with libcurl and parsing it with
// pugixml. Also times the parts of the refresh one by one, so a slow run
// says where the time went.
//
//   parvane-refresh-scale [--entries 100000] [--changed 1000] [--runs 15]
//
// Prints one "RESULT ..." line (milliseconds, medians over the runs).
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"
#include "box/Reconcile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using parvane::Inbox;
using parvane::XmlDocument;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

long Option(int argc, char** argv, const char* szName, long iDefault) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], szName) == 0) return std::strtol(argv[i + 1], nullptr, 10);
    }
    return iDefault;
}

// A box file of iEntries documents; `shift` renames the first iChanged of
// them, so two files with different shifts differ in 2 x iChanged entries.
std::string BoxText(long iEntries, long iChanged, int iShift) {
    std::string strText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<box>\n  <box_list>\n";
    for (int i = 0; i < 40; ++i)
        strText += "    <boxname>user" + std::to_string(i) + "</boxname>\n";
    strText += "  </box_list>\n  <documents>\n";
    char szName[64];
    for (long i = 0; i < iEntries; ++i) {
        const char* szPrefix = i < iChanged ? (iShift ? "fresh" : "older") : "report";
        std::snprintf(szName, sizeof szName, "%s-%07ld.pdf", szPrefix, i);
        strText += (i % 3 == 0) ? "    <document new=\"yes\">" : "    <document new=\"no\">";
        strText += szName;
        strText += "</document>\n";
    }
    strText += "  </documents>\n</box>\n";
    return strText;
}

void ReplaceFile(const fs::path& path, const std::string& strBytes) {
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
    std::ofstream(temp, std::ios::binary | std::ios::trunc)
        .write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
    fs::rename(temp, path);  // a new inode, so a new tag
}

size_t Collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// The reference fetch: one plain libcurl GET, as a command-line curl does.
std::string CurlGet(const std::string& strURL) {
    std::string strBody;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, strURL.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &strBody);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return strBody;
}

}  // namespace

int main(int argc, char** argv) {
    const long iEntries = Option(argc, argv, "--entries", 100000);
    const long iChanged = Option(argc, argv, "--changed", 1000);
    const long iRuns = Option(argc, argv, "--runs", 15);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    parvane::test::DevServer server;
    parvane::test::TempDir app;
    parvane::test::FakeDesktop desk;
    fs::create_directories(server.Root() / "boxes");
    const fs::path boxFile = server.Root() / "boxes" / "bench.box";
    const std::string texts[2] = {BoxText(iEntries, iChanged, 0), BoxText(iEntries, iChanged, 1)};

    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server.URL(""), .strBoxName = "bench"});
    const std::string strURL = inbox.strMyBoxPath();

    ReplaceFile(boxFile, texts[0]);
    inbox.RefreshBox(strURL);  // the lists filled once
    if (inbox.lvDocs().Count() != iEntries) {
        std::fprintf(stderr, "first refresh listed %d of %ld documents\n", inbox.lvDocs().Count(),
                     iEntries);
        return 1;
    }

    std::vector<double> refresh, curlFetch, rawParse, inetFetch, loadXml, select, reconcile,
        release;
    for (long iRun = 0; iRun < iRuns; ++iRun) {
        ReplaceFile(boxFile, texts[1]);

        // The reference, on the same file and in the same run.
        auto start = Clock::now();
        std::string strBody = CurlGet(strURL);
        curlFetch.push_back(MsSince(start));
        start = Clock::now();
        {
            pugi::xml_document raw;
            if (!raw.load_buffer(strBody.data(), strBody.size())) return 1;
            rawParse.push_back(MsSince(start));
        }

        start = Clock::now();
        inbox.RefreshBox(strURL);
        refresh.push_back(MsSince(start));
        if (inbox.lvDocs().Count() != iEntries || !inbox.lvDocs().Item("fresh-0000000.pdf")) {
            std::fprintf(stderr, "refresh %ld did not bring the list in step\n", iRun);
            return 1;
        }

        // The same steps one by one, back to the first file.
        ReplaceFile(boxFile, texts[0]);
        start = Clock::now();
        parvane::HttpResponse response = inbox.FetchDocument(strURL);
        inetFetch.push_back(MsSince(start));
        {
            XmlDocument xml;
            start = Clock::now();
            if (!xml.LoadXML(response.strBody, parvane::XmlKeep::Content)) return 1;
            loadXml.push_back(MsSince(start));
            start = Clock::now();
            const parvane::XmlElement root = xml.DocumentElement();
            select.push_back(MsSince(start));  // one walk now: no separate selection
            start = Clock::now();
            if (!parvane::ReconcileEntries(inbox.lvBoxes(), root, "box_list", "boxname", false,
                                           true) ||
                !parvane::ReconcileEntries(inbox.lvDocs(), root, "documents", "document", true,
                                           true))
                return 1;
            reconcile.push_back(MsSince(start));
            start = Clock::now();
        }
        release.push_back(MsSince(start));
        if (!inbox.lvDocs().Item("older-0000000.pdf")) return 1;
        inbox.RefreshBox(strURL);  // takes in the new tag: a 304
    }

    const double fReference = Median(curlFetch) + Median(rawParse);
    std::printf(
        "RESULT bench=refresh_scale entries=%ld changed=%ld runs=%ld refresh_ms=%.2f "
        "curl_ms=%.2f pugixml_ms=%.2f reference_ms=%.2f ratio=%.2f "
        "inet_fetch_ms=%.2f loadxml_ms=%.2f select_ms=%.2f reconcile_ms=%.2f release_ms=%.2f "
        "bytes=%zu\n",
        iEntries, iChanged, iRuns, Median(refresh), Median(curlFetch), Median(rawParse), fReference,
        Median(refresh) / fReference, Median(inetFetch), Median(loadXml), Median(select),
        Median(reconcile), Median(release), texts[0].size());
    curl_global_cleanup();
    return Median(refresh) <= 1.5 * fReference ? 0 : 2;
}
