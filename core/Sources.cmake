# SPDX-License-Identifier: GPL-3.0-or-later
# The core's sources, for core/CMakeLists.txt and for the fuzz project, which
# compiles them again with its own instrumentation. New files go here.
set(PARVANE_CORE_SOURCES
  Activity.cpp
  BoxFile.cpp
  BoxFileLock.cpp
  BoxFileStore.cpp
  BoxFileUpdate.cpp
  BoxProbe.cpp
  CacheCopy.cpp
  CurlLibrary.cpp
  ConfigLocation.cpp
  ConfigWriter.cpp
  DocDetails.cpp
  DragDrop.cpp
  FirstRead.cpp
  Inbox.cpp
  InboxConfig.cpp
  InboxTransfer.cpp
  Inet.cpp
  ListItems.cpp
  LoadedLibrary.cpp
  Marking.cpp
  Opening.cpp
  OfflineHint.cpp
  Reconcile.cpp
  Refresh.cpp
  Removing.cpp
  RefreshResult.cpp
  Sending.cpp
  S3Policy.cpp
  ShownText.cpp
  Utils.cpp
  WaitBound.cpp
  Xml.cpp
  XmlNodes.cpp
  inetUtils.cpp)
list(TRANSFORM PARVANE_CORE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
