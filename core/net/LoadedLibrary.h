// SPDX-License-Identifier: GPL-3.0-or-later
// A shared library the program opens itself when it first needs it (so the
// dynamic loader does not map it, and what it brings, before main), and
// the functions taken from it. Never closed.
#pragma once

#include <string>

namespace parvane {

class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* pszName);

    // True while the library opened and every Bind found its function.
    bool IsUsable() const { return m_pHandle && m_strError.empty(); }
    const std::string& Error() const { return m_strError; }

    template <typename F>
    void Bind(const char* pszSymbol, F& function) {
        function = reinterpret_cast<F>(Symbol(pszSymbol));
    }

private:
    void* Symbol(const char* pszSymbol);
    void* m_pHandle = nullptr;
    std::string m_strError;
};

}  // namespace parvane
