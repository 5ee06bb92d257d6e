#include "CurlLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#ifndef PARVANE_LIBCURL_NAME
#define PARVANE_LIBCURL_NAME "libcurl.so.4"
#endif

namespace parvane::curllib {

namespace {

struct Loaded {
    Api api{};
    std::string strError;  // empty when loaded
};

template <typename F>
bool Bind(void* pLibrary, const char* pszName, F& function, std::string& strError) {
    function = reinterpret_cast<F>(dlsym(pLibrary, pszName));
    if (!function && strError.empty()) strError = std::string("libcurl has no ") + pszName;
    return function != nullptr;
}

Loaded Load() {
    Loaded loaded;
    // Never closed: the handles of the transfers outlive any one user.
    void* pLibrary = dlopen(PARVANE_LIBCURL_NAME, RTLD_NOW | RTLD_LOCAL);
    if (!pLibrary) {
        const char* pszWhy = dlerror();
        loaded.strError = std::string("libcurl could not be loaded: ") + (pszWhy ? pszWhy : PARVANE_LIBCURL_NAME);
        return loaded;
    }
    Api& a = loaded.api;
    std::string& e = loaded.strError;
    CURLcode (*global_init)(long) = nullptr;
    Bind(pLibrary, "curl_global_init", global_init, e);
    Bind(pLibrary, "curl_easy_init", a.easy_init, e);
    Bind(pLibrary, "curl_easy_setopt", a.easy_setopt, e);
    Bind(pLibrary, "curl_easy_getinfo", a.easy_getinfo, e);
    Bind(pLibrary, "curl_easy_cleanup", a.easy_cleanup, e);
    Bind(pLibrary, "curl_easy_reset", a.easy_reset, e);
    Bind(pLibrary, "curl_easy_strerror", a.easy_strerror, e);
    Bind(pLibrary, "curl_multi_init", a.multi_init, e);
    Bind(pLibrary, "curl_multi_cleanup", a.multi_cleanup, e);
    Bind(pLibrary, "curl_multi_add_handle", a.multi_add_handle, e);
    Bind(pLibrary, "curl_multi_remove_handle", a.multi_remove_handle, e);
    Bind(pLibrary, "curl_multi_perform", a.multi_perform, e);
    Bind(pLibrary, "curl_multi_poll", a.multi_poll, e);
    Bind(pLibrary, "curl_multi_info_read", a.multi_info_read, e);
    Bind(pLibrary, "curl_multi_strerror", a.multi_strerror, e);
    Bind(pLibrary, "curl_slist_append", a.slist_append, e);
    Bind(pLibrary, "curl_slist_free_all", a.slist_free_all, e);
    Bind(pLibrary, "curl_url", a.url, e);
    Bind(pLibrary, "curl_url_set", a.url_set, e);
    Bind(pLibrary, "curl_url_get", a.url_get, e);
    Bind(pLibrary, "curl_url_cleanup", a.url_cleanup, e);
    Bind(pLibrary, "curl_free", a.free, e);
    Bind(pLibrary, "curl_getdate", a.getdate, e);
    if (e.empty() && global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) e = "libcurl could not be initialised";
    return loaded;
}

}  // namespace

const Api& Get() {
    static const Loaded loaded = Load();
    if (!loaded.strError.empty()) throw std::runtime_error(loaded.strError);
    return loaded.api;
}

}  // namespace parvane::curllib
