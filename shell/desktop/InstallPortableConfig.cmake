# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install --component portable`: the example configuration
# beside the program, which makes the folder portable (configuration and
# cache beside the executable).
set(strPrefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# The example configuration goes beside the program only when there is none:
# installing again must not overwrite the user's own.
set(strConfig "${strPrefix}/bin/ParvaneConfig.xml")
if(NOT EXISTS "${strConfig}")
  message(STATUS "Installing: ${strConfig}")
  # Alone, on a fresh folder, the component makes the program's folder too.
  file(MAKE_DIRECTORY "${strPrefix}/bin")
  file(COPY_FILE "${PARVANE_CONFIG_EXAMPLE}" "${strConfig}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${strConfig}")
else()
  message(STATUS "Keeping: ${strConfig}")
endif()
