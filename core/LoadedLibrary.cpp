#include "LoadedLibrary.h"

#include <dlfcn.h>

namespace parvane {

LoadedLibrary::LoadedLibrary(const char* pszName) {
    m_pHandle = dlopen(pszName, RTLD_NOW | RTLD_LOCAL);
    if (!m_pHandle) {
        // dlerror is per thread in glibc; the message is read at once.
        const char* pszWhy = dlerror();  // NOLINT(concurrency-mt-unsafe)
        m_strError = std::string(pszName) + " could not be loaded" +
                     (pszWhy ? std::string(": ") + pszWhy : "");
    }
}

void* LoadedLibrary::Symbol(const char* pszSymbol) {
    if (!m_pHandle) return nullptr;
    void* p = dlsym(m_pHandle, pszSymbol);
    if (!p && m_strError.empty())
        m_strError = std::string("no ") + pszSymbol + " in the loaded library";
    return p;
}

}  // namespace parvane
