// SPDX-License-Identifier: GPL-3.0-or-later
// A label that screen readers take as an alert: its role is AlertMessage and
// its name its text, so that it is said when it appears (a reader speaks an
// alert that shows) and read again when its words change.
#pragma once

class QLabel;

// Call before anything asks for the label's accessibility interface.
void ShowAsAlertToScreenReaders(QLabel& label);
