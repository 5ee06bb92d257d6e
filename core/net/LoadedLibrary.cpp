// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/LoadedLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Translation.h"

namespace parvane {

namespace {

// Looking a library's references up among its own dependencies first
// (RTLD_DEEPBIND) spares the walk through each of the program's libraries
// for every reference: for libcurl's two dozen libraries under Qt's fifty
// that walk is over a third of what loading them costs. It is left out wherever
// something must stand between the library and the functions it calls: a
// library the user preloads or an audit module (a proxy wrapper must see
// libcurl's connect), and the sanitizers, whose interceptors refuse it.
bool CanBindOwnFirst() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
    return false;
#endif
#endif
    for (const char* pszName : {"LD_PRELOAD", "LD_AUDIT"}) {
        const char* pszValue = std::getenv(pszName);  // NOLINT(concurrency-mt-unsafe)
        if (pszValue && *pszValue) return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size("/etc/ld.so.preload", ec);
    return ec ? ec == std::errc::no_such_file_or_directory : size == 0;
}

}  // namespace

LoadedLibrary::LoadedLibrary(const char* pszName, Binding binding) {
    int iFlags = RTLD_NOW | RTLD_LOCAL;
    if (binding == Binding::OwnFirst && CanBindOwnFirst()) iFlags |= RTLD_DEEPBIND;
    m_pHandle = dlopen(pszName, iFlags);
    if (!m_pHandle) {
        // dlerror is per thread in glibc; the message is read at once.
        const char* pszWhy = dlerror();  // NOLINT(concurrency-mt-unsafe)
        m_strError = pszWhy ? Tr("%1 could not be loaded: %2", {pszName, pszWhy})
                            : Tr("%1 could not be loaded", {pszName});
    }
}

void* LoadedLibrary::Symbol(const char* pszSymbol) {
    if (!m_pHandle) return nullptr;
    void* p = dlsym(m_pHandle, pszSymbol);
    if (!p && m_strError.empty()) m_strError = Tr("no %1 in the loaded library", {pszSymbol});
    return p;
}

}  // namespace parvane
