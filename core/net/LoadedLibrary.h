// SPDX-License-Identifier: GPL-3.0-or-later
// A shared library the program opens itself when it first needs it (so the
// dynamic loader does not map it, and what it brings, before main), and
// the functions taken from it. Never closed.
#pragma once

#include <string>

namespace parvane {

// Where the library's own references to functions are looked up.
enum class Binding {
    Program,   // among the program's libraries first, as for any library
    OwnFirst,  // among its own dependencies first, where that is safe
};

class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* pszName, Binding binding = Binding::Program);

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
