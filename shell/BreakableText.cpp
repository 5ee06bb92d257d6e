// SPDX-License-Identifier: GPL-3.0-or-later
#include "BreakableText.h"

QString BreakableText(const QString& strText, int iRun) {
    QString strOut;
    strOut.reserve(strText.size() + strText.size() / iRun);
    int iInRun = 0;
    for (const QChar ch : strText) {
        strOut += ch;
        // A line may break after a space or a slash anyway.
        iInRun = ch.isSpace() || ch == QLatin1Char('/') ? 0 : iInRun + 1;
        if (iInRun == iRun) {
            strOut += QChar(0x200B);
            iInRun = 0;
        }
    }
    return strOut;
}
