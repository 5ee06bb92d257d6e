// SPDX-License-Identifier: GPL-3.0-or-later
// Starting at login: the XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/org.parvane.Parvane.desktop), made from the
// program's own desktop entry with Exec naming this executable and --hidden
// (a login starts it in the tray). Whether it is on is read
// from that file every time, so a change by hand shows at once.
#pragma once

#include <QString>

namespace Autostart {

// Where the entry lies for this user.
QString EntryPath();
// On when the entry is there and not hidden (Hidden=true turns it off, as
// desktops do when the user switches it off in their own settings).
bool IsEnabled();
// Writes the entry from strSourceEntry (a desktop file), Exec pointing at
// strExecutable; the whole file or nothing. strWhy says why not.
bool Enable(const QString& strSourceEntry, const QString& strExecutable, QString* pstrWhy);
bool Disable(QString* pstrWhy);
// The desktop entry that `cmake --install` laid out beside this program
// (<prefix>/share/applications), or the one built into it.
QString SourceEntryFor(const QString& strExecutable);
// A path as one argument of an Exec key: quoted, with the characters the
// desktop entry rules reserve escaped.
QString ExecArgument(const QString& strPath);

}  // namespace Autostart
