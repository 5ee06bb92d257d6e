# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install`: writes the desktop entry. Installed where
# desktops look for programs, entries and icons by name (/usr, /usr/local:
# PATH and the default XDG data folders), it names the program and its
# themed icon; anywhere else it names both by their full installed paths,
# so a portable folder starts from a menu once the entry is linked into the
# user's applications.
set(strPrefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(READ "${PARVANE_DESKTOP_SOURCE}" strEntry)
if(NOT CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=\"${CMAKE_INSTALL_PREFIX}/bin/parvane\"" strEntry "${strEntry}")
  string(REGEX REPLACE "\nIcon=[^\n]*"
         "\nIcon=${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/scalable/apps/${PARVANE_APP_ID}.svg" strEntry
         "${strEntry}")
endif()
set(strTarget "${strPrefix}/share/applications/${PARVANE_APP_ID}.desktop")
message(STATUS "Installing: ${strTarget}")
file(WRITE "${strTarget}" "${strEntry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${strTarget}")
