# SPDX-License-Identifier: GPL-3.0-or-later
# The core's sources, for core/CMakeLists.txt and for the fuzz project, which
# compiles them again with its own instrumentation. New files go here.
set(PARVANE_CORE_SOURCES
  Activity.cpp
  Inbox.cpp
  InboxConfig.cpp
  InboxOperations.cpp
  InboxTransfer.cpp
  Translation.cpp
  Utils.cpp
  box/BoxFile.cpp
  box/BoxFileLock.cpp
  box/BoxFileStore.cpp
  box/BoxFileUpdate.cpp
  box/BoxProbe.cpp
  box/Reconcile.cpp
  config/ConfigLocation.cpp
  config/ConfigWriter.cpp
  config/ServerPaths.cpp
  lists/DocDetails.cpp
  lists/ListItems.cpp
  lists/OfflineHint.cpp
  lists/RefreshResult.cpp
  lists/ShownText.cpp
  net/Inet.cpp
  net/inetUtils.cpp
  net/LoadedLibrary.cpp
  net/Md5.cpp
  net/S3Policy.cpp
  net/ServerPolicy.cpp
  net/WaitBound.cpp
  ops/CacheCopy.cpp
  ops/DragDrop.cpp
  ops/Marking.cpp
  ops/Moving.cpp
  ops/Opening.cpp
  ops/Refresh.cpp
  ops/Removing.cpp
  ops/Sending.cpp
  xml/Xml.cpp
  xml/XmlTextEdits.cpp
  xml/XmlNodes.cpp)
list(TRANSFORM PARVANE_CORE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
