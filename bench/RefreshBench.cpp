// SPDX-License-Identifier: GPL-3.0-or-later
// Refresh of a large box: RefreshBox feeding the shell's list model with a
// list view attached, against the least any client must do (fetch the same
// file with libcurl and parse it with pugixml).
#include <curl/curl.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <pugixml.hpp>

#include "BenchCommon.h"
#include "ByteCountingProxy.h"
#include "Icons.h"
#include "KeyedListModel.h"
#include "KeyedListView.h"
#include "TempDir.h"

namespace parvane::bench {

namespace fs = std::filesystem;

namespace {

size_t Collect(char* p, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(p, size * n);
    return size * n;
}

size_t CollectHeader(char* p, size_t size, size_t n, void* user) {
    std::string strLine(p, size * n);
    if (strLine.rfind("HTTP/", 0) == 0) static_cast<std::string*>(user)->clear();
    static_cast<std::string*>(user)->append(strLine);
    return size * n;
}

std::string ETagOf(const std::string& strHeader) {
    for (std::size_t pos = 0; pos < strHeader.size();) {
        std::size_t end = strHeader.find('\n', pos);
        if (end == std::string::npos) end = strHeader.size();
        std::string strLine = strHeader.substr(pos, end - pos);
        if (strLine.size() > 5 &&
            (strLine.rfind("ETag:", 0) == 0 || strLine.rfind("etag:", 0) == 0)) {
            std::string strValue = strLine.substr(5);
            while (!strValue.empty() && (strValue.front() == ' ')) strValue.erase(0, 1);
            while (!strValue.empty() && (strValue.back() == '\r' || strValue.back() == ' '))
                strValue.pop_back();
            return strValue;
        }
        pos = end + 1;
    }
    return {};
}

// The reference client: one reused libcurl handle (keeps its connection).
struct ReferenceClient {
    CURL* curl = curl_easy_init();
    ~ReferenceClient() { curl_easy_cleanup(curl); }
    long Get(const std::string& strURL, const std::string& strIfNoneMatch, std::string& strBody,
             std::string& strHeader) {
        strBody.clear();
        strHeader.clear();
        curl_slist* headers = nullptr;
        if (!strIfNoneMatch.empty())
            headers = curl_slist_append(headers, ("If-None-Match: " + strIfNoneMatch).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, strURL.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &strBody);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &strHeader);
        curl_easy_perform(curl);
        long iStatus = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &iStatus);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        return iStatus;
    }
};

std::string DocName(long i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "report-%07ld.pdf", i);
    return buf;
}

// Runs everything the views have queued (layout, painting), timed.
double FlushEvents() {
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return SecondsSince(start);
}

}  // namespace

int RunRefreshBench(const Args& args) {
    const std::string strURL = args.Get("url");
    const fs::path root = args.Get("root");
    const std::string strLabel = args.Get("label", "server");
    const int iReps = static_cast<int>(args.GetInt("reps", 7));
    std::vector<long> sizes;
    {
        std::string strSizes = args.Get("sizes", "1000,10000,100000");
        for (std::size_t pos = 0; pos <= strSizes.size();) {
            std::size_t end = strSizes.find(',', pos);
            if (end == std::string::npos) end = strSizes.size();
            sizes.push_back(std::stol(strSizes.substr(pos, end - pos)));
            pos = end + 1;
        }
    }
    const bool fOnScreen = QGuiApplication::platformName() != "offscreen";
    const std::string strAttach = args.Get("attach", "view");
    test::TempDir temp;
    ByteCountingProxy proxy(PortOfURL(strURL));

    for (long iSize : sizes) {
        const std::string strBox = "refresh" + std::to_string(iSize);
        const fs::path boxFile = root / "boxes" / (strBox + ".box");
        const std::vector<std::string> boxes = {"alice", "bob", "carol"};
        std::vector<std::string> docs;
        for (long i = 0; i < iSize; ++i) docs.push_back(DocName(i));
        long iNext = iSize;
        ReplaceFile(boxFile, BoxFileText(boxes, docs));

        BenchInbox bench(temp.Path() / strBox, strURL, strBox);
        Inbox& inbox = *bench.inbox;
        // --attach model: the list model without views, to tell the views'
        // share; none: the bare lists.
        QWidget window;
        window.resize(441, 301);
        std::unique_ptr<KeyedListModel> boxesModel, docsModel;
        if (strAttach != "none") {
            boxesModel = std::make_unique<KeyedListModel>(inbox.lvBoxes(), Icons::BoxImages());
            docsModel = std::make_unique<KeyedListModel>(inbox.lvDocs(), Icons::DocImages());
        }
        if (strAttach == "view") {
            auto* boxesView = new KeyedListView(&window);
            boxesView->setGeometry(0, 0, 441, 149);
            boxesView->SetListModel(boxesModel.get());
            auto* docsView = new KeyedListView(&window);
            docsView->setGeometry(0, 152, 441, 149);
            docsView->SetListModel(docsModel.get());
            window.show();
        }
        FlushEvents();

        auto start = Clock::now();
        inbox.RefreshBox(inbox.strMyBoxPath());
        const double firstFill = SecondsSince(start);
        const double firstView = FlushEvents();
        if (inbox.lvDocs().Count() != iSize) {
            std::fprintf(stderr, "refresh: %s lists %d of %ld documents\n", strLabel.c_str(),
                         inbox.lvDocs().Count(), iSize);
            return 1;
        }

        // The reference client reads the same file on a connection of its
        // own, kept open as the inbox keeps its own; it runs in the same
        // turn as each refresh, so that both meet the same load.
        ReferenceClient ref;
        std::string strBody, strHeader;
        const std::string strFileURL = inbox.strMyBoxPath();
        ref.Get(strFileURL, "", strBody, strHeader);  // connect once, as the inbox did

        // Changed: 1 % of the names (at least one) leave, as many arrive.
        const long iChange = std::max<long>(1, iSize / 100);
        std::vector<double> changed, changedView, unchanged, refChanged, refUnchanged;
        for (int iRep = 0; iRep < iReps; ++iRep) {
            for (long k = 0; k < iChange; ++k) {
                docs[static_cast<std::size_t>((iRep * 7919 + k * 97) % iSize)] = DocName(iNext++);
            }
            ReplaceFile(boxFile, BoxFileText(boxes, docs));
            start = Clock::now();
            inbox.RefreshBox(inbox.strMyBoxPath());
            changed.push_back(SecondsSince(start));
            changedView.push_back(FlushEvents());
            if (inbox.lvDocs().Count() != iSize || !inbox.lvDocs().Item(docs[0])) {
                std::fprintf(stderr, "refresh: %s: the list does not follow the box file\n",
                             strLabel.c_str());
                return 1;
            }
            start = Clock::now();
            inbox.RefreshBox(inbox.strMyBoxPath());
            unchanged.push_back(SecondsSince(start));

            start = Clock::now();
            const long iStatus = ref.Get(strFileURL, "", strBody, strHeader);
            pugi::xml_document doc;
            const bool fParsed = doc.load_buffer(strBody.data(), strBody.size());
            refChanged.push_back(SecondsSince(start));
            if (iStatus != 200 || !fParsed) {
                std::fprintf(stderr, "refresh: reference read failed (%ld)\n", iStatus);
                return 1;
            }
            const std::string strETag = ETagOf(strHeader);
            start = Clock::now();
            const long iNotModified = ref.Get(strFileURL, strETag, strBody, strHeader);
            refUnchanged.push_back(SecondsSince(start));
            if (iNotModified != 304)
                std::fprintf(stderr, "refresh: reference got %ld, not 304\n", iNotModified);
        }

        // Bytes on the wire of one unchanged and one changed refresh,
        // through the counting relay, by a second inbox.
        BenchInbox counted(temp.Path() / (strBox + "-counted"), proxy.URL(), strBox);
        counted.inbox->RefreshBox(counted.inbox->strMyBoxPath());
        proxy.ResetCounters();
        counted.inbox->RefreshBox(counted.inbox->strMyBoxPath());
        const std::int64_t iUnchangedUp = proxy.BytesUp(), iUnchangedDown = proxy.BytesDown();
        docs[0] = DocName(iNext++);
        ReplaceFile(boxFile, BoxFileText(boxes, docs));
        proxy.ResetCounters();
        counted.inbox->RefreshBox(counted.inbox->strMyBoxPath());
        const std::int64_t iChangedDown = proxy.BytesDown();

        PrintResult({{"bench", "refresh"},
                     {"server", strLabel},
                     {"entries", std::to_string(iSize)},
                     {"view", strAttach != "view" ? strAttach
                              : fOnScreen         ? "qlistview-xvfb"
                                                  : "qlistview-offscreen"},
                     {"file_bytes", std::to_string(fs::file_size(boxFile))},
                     {"first_fill_s", Fixed(firstFill)},
                     {"first_view_s", Fixed(firstView)},
                     {"changed_s", Fixed(Median(changed))},
                     {"changed_view_s", Fixed(Median(changedView))},
                     {"unchanged_s", Fixed(Median(unchanged))},
                     {"ref_changed_s", Fixed(Median(refChanged))},
                     {"ref_unchanged_s", Fixed(Median(refUnchanged))},
                     {"unchanged_wire_up", std::to_string(iUnchangedUp)},
                     {"unchanged_wire_down", std::to_string(iUnchangedDown)},
                     {"changed_wire_down", std::to_string(iChangedDown)}});
    }
    return 0;
}

}  // namespace parvane::bench
