// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/CurlLibrary.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "Translation.h"
#include "net/LoadedLibrary.h"

#ifndef PARVANE_LIBCURL_NAME
#define PARVANE_LIBCURL_NAME "libcurl.so.4"
#endif

namespace parvane::curllib {

namespace {

struct Loaded {
    Api api{};
    std::string strError;  // empty when loaded
};

Loaded Load() {
    Loaded loaded;
    // Never closed: the handles of the transfers outlive any one user.
    LoadedLibrary library(PARVANE_LIBCURL_NAME, Binding::OwnFirst);
    Api& a = loaded.api;
    CURLcode (*global_init)(long) = nullptr;
    library.Bind("curl_global_init", global_init);
    library.Bind("curl_easy_init", a.easy_init);
    library.Bind("curl_easy_setopt", a.easy_setopt);
    library.Bind("curl_easy_getinfo", a.easy_getinfo);
    library.Bind("curl_easy_cleanup", a.easy_cleanup);
    library.Bind("curl_easy_reset", a.easy_reset);
    library.Bind("curl_easy_strerror", a.easy_strerror);
    library.Bind("curl_multi_init", a.multi_init);
    library.Bind("curl_multi_cleanup", a.multi_cleanup);
    library.Bind("curl_multi_add_handle", a.multi_add_handle);
    library.Bind("curl_multi_remove_handle", a.multi_remove_handle);
    library.Bind("curl_multi_perform", a.multi_perform);
    library.Bind("curl_multi_poll", a.multi_poll);
    library.Bind("curl_multi_info_read", a.multi_info_read);
    library.Bind("curl_multi_strerror", a.multi_strerror);
    library.Bind("curl_slist_append", a.slist_append);
    library.Bind("curl_slist_free_all", a.slist_free_all);
    library.Bind("curl_url", a.url);
    library.Bind("curl_url_set", a.url_set);
    library.Bind("curl_url_get", a.url_get);
    library.Bind("curl_url_cleanup", a.url_cleanup);
    library.Bind("curl_free", a.free);
    library.Bind("curl_getdate", a.getdate);
    if (!library.IsUsable())
        loaded.strError = library.Error();
    else if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        loaded.strError = Tr("libcurl could not be initialised");
    return loaded;
}

// Made once, by whichever thread asks first; never freed, so that a thread
// still loading at exit finds it whole.
const Loaded& Instance() {
    static const Loaded* pLoaded = new Loaded(Load());
    return *pLoaded;
}

// The load under way on LoadAhead's thread, and the work waiting for it.
struct Ahead {
    std::mutex mutex;
    bool fLoading = false;
    std::function<void()> work;
};

Ahead& TheAhead() {
    static Ahead* pAhead = new Ahead;  // never freed, as Instance
    return *pAhead;
}

}  // namespace

void LoadAhead() {
    Ahead& ahead = TheAhead();
    {
        const std::lock_guard<std::mutex> lock(ahead.mutex);
        ahead.fLoading = true;
    }
    std::thread([&ahead] {
        (void)Instance();
        std::function<void()> work;
        {
            const std::lock_guard<std::mutex> lock(ahead.mutex);
            ahead.fLoading = false;
            work = std::move(ahead.work);
        }
        if (work) work();
    }).detach();
}

bool RunAfterLoadAhead(std::function<void()> work) {
    Ahead& ahead = TheAhead();
    const std::lock_guard<std::mutex> lock(ahead.mutex);
    if (!ahead.fLoading || ahead.work) return false;
    ahead.work = std::move(work);
    return true;
}

const Api& Get() {
    const Loaded& loaded = Instance();
    if (!loaded.strError.empty()) throw std::runtime_error(loaded.strError);
    return loaded.api;
}

}  // namespace parvane::curllib
