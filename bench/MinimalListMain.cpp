// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the start-up to the full list: the minimal list client
// reads the box file named by PARVANE_MINIMAL_LIST_URL, fills its list and
// then shows its window, as Parvane maps its window after the first refresh.
#include <curl/curl.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "MinimalListClient.h"

int main(int argc, char** argv) {
    const char* pszURL = std::getenv("PARVANE_MINIMAL_LIST_URL");
    if (!pszURL) {
        std::fprintf(stderr, "parvane-minimal-list: PARVANE_MINIMAL_LIST_URL is not set\n");
        return 1;
    }
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    parvane::bench::MinimalListClient client(pszURL, QStringLiteral("Minimal list client"));
    if (!client.Refresh()) {
        std::fprintf(stderr, "parvane-minimal-list: cannot read %s\n", pszURL);
        return 1;
    }
    client.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &client, [&] { client.Refresh(); });
    poll.start(5000);
    return app.exec();
}
