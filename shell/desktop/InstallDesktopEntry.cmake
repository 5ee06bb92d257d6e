# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install`: writes the desktop entry with the program and its
# icon named by their full installed paths, so a portable folder anywhere
# starts from a menu once the entry is linked into the user's applications.
set(strPrefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(READ "${PARVANE_DESKTOP_SOURCE}" strEntry)
string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=\"${CMAKE_INSTALL_PREFIX}/bin/parvane\"" strEntry "${strEntry}")
string(REGEX REPLACE "\nIcon=[^\n]*"
       "\nIcon=${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/scalable/apps/parvane.svg" strEntry "${strEntry}")
set(strTarget "${strPrefix}/share/applications/parvane.desktop")
message(STATUS "Installing: ${strTarget}")
file(WRITE "${strTarget}" "${strEntry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${strTarget}")
