// SPDX-License-Identifier: GPL-3.0-or-later
// libcurl, loaded by the program when its first request needs it rather
// than by the dynamic loader before main: with its dependencies (Kerberos,
// LDAP, SSH, two TLS libraries...) it is two dozen shared libraries, and
// loaded on their own (RTLD_LOCAL) they stay out of the scope that every
// later symbol lookup searches, Qt's plugins' too.
#pragma once

#include <curl/curl.h>  // the types and constants; the functions come from Api

#include <functional>

namespace parvane::curllib {

// The functions of libcurl that Parvane calls, after curl_global_init.
struct Api {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    void (*easy_reset)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd[], unsigned int, int, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    const char* (*multi_strerror)(CURLMcode);
    struct curl_slist* (*slist_append)(struct curl_slist*, const char*);
    void (*slist_free_all)(struct curl_slist*);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*url_cleanup)(CURLU*);
    void (*free)(void*);
    time_t (*getdate)(const char*, const time_t*);
};

// The functions, loaded by the first call (thread-safe). Throws
// std::runtime_error when libcurl cannot be loaded.
const Api& Get();

// Starts loading libcurl on a thread of its own, so that the program goes
// on meanwhile; the first Get waits for it to end.
void LoadAhead();

// Gives work to the thread LoadAhead started, to run once libcurl is loaded,
// while that thread is still loading it (one piece of work at most). False,
// and the work not run, when no load is under way.
bool RunAfterLoadAhead(std::function<void()> work);

}  // namespace parvane::curllib
