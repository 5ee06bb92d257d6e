// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/LoadedLibrary.h"

#include <dlfcn.h>

#include "Translation.h"

namespace parvane {

LoadedLibrary::LoadedLibrary(const char* pszName) {
    m_pHandle = dlopen(pszName, RTLD_NOW | RTLD_LOCAL);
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
