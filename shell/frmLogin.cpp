// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmLogin.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "DesktopPlatform.h"

namespace {

// Shows each character of a masked box as "*", whatever the style's own
// password character.
class StarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

frmLogin::frmLogin(QWidget* parent, bool fOfferRemember, const parvane::LoginQuestion& question,
                   const QString& strNoKeyring, const QString& strServer)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(tr("Login"));
    setFixedSize(250, 103);
    setSizeGripEnabled(false);

    lblLabels[0] = new QLabel(tr("&User Name:"), this);
    lblLabels[0]->setGeometry(7, 10, 72, 18);
    txtUserName = new QLineEdit(this);
    txtUserName->setGeometry(86, 9, 155, 23);
    lblLabels[1] = new QLabel(tr("&Password:"), this);
    lblLabels[1]->setGeometry(7, 36, 72, 18);
    txtPassword = new QLineEdit(this);
    txtPassword->setGeometry(86, 35, 155, 23);
    txtPassword->setEchoMode(QLineEdit::Password);
    auto* pStarStyle = new StarPasswordStyle;
    pStarStyle->setParent(txtPassword);
    txtPassword->setStyle(pStarStyle);
    cmdOK = new QPushButton(tr("&OK"), this);
    cmdOK->setGeometry(33, 68, 76, 26);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(tr("&Cancel"), this);
    cmdCancel->setGeometry(140, 68, 76, 26);
    cmdCancel->setAutoDefault(false);

    lblLabels[0]->setBuddy(txtUserName);
    lblLabels[1]->setBuddy(txtPassword);
    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    if (fOfferRemember || !strNoKeyring.isEmpty()) {
        // Under the password, lined up with the text boxes; the buttons and
        // the bottom edge move down by its row. The dialog widens when the
        // text needs more than the boxes' width (fonts differ): never cut.
        constexpr int kRow = 24;
        chkRemember = new QCheckBox(tr("&Remember in the keyring"), this);
        chkRemember->setObjectName(QStringLiteral("chkRemember"));
        const int iWidth = std::max(155, chkRemember->sizeHint().width());
        const int iWider = std::max(0, 86 + iWidth + 9 - width());
        chkRemember->setGeometry(86, 63, iWidth, std::max(20, chkRemember->sizeHint().height()));
        chkRemember->setChecked(false);
        setFixedSize(width() + iWider, height());
        int iGrow = kRow;
        if (!fOfferRemember) {
            // Greyed out, and why, so that nobody looks for it in vain.
            chkRemember->setEnabled(false);
            chkRemember->setToolTip(strNoKeyring);
            lblNoKeyring = new QLabel(strNoKeyring, this);
            lblNoKeyring->setObjectName(QStringLiteral("lblNoKeyring"));
            lblNoKeyring->setTextFormat(Qt::PlainText);
            lblNoKeyring->setWordWrap(true);
            lblNoKeyring->setEnabled(false);
            const int iHeight = lblNoKeyring->heightForWidth(iWidth);
            lblNoKeyring->setGeometry(86, 63 + 20, iWidth, iHeight);
            iGrow += iHeight + 2;
        }
        cmdOK->move(cmdOK->x() + iWider / 2, cmdOK->y() + iGrow);
        cmdCancel->move(cmdCancel->x() + iWider / 2, cmdCancel->y() + iGrow);
        setFixedSize(width(), height() + iGrow);
        if (fOfferRemember) {
            setTabOrder(txtPassword, chkRemember);
            setTabOrder(chkRemember, cmdOK);
        }
    }

    if (!strServer.isEmpty()) {
        // Above everything: the sentence, and the host on its own line,
        // cut in the middle when it is long (the tip holds it whole).
        constexpr int kLine = 18;
        const int iTop = 8 + 2 * kLine;
        for (QWidget* pChild : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            pChild->move(pChild->x(), pChild->y() + iTop);
        setFixedSize(width(), height() + iTop);
        lblAsks = new QLabel(tr("The server asks you to log in:"), this);
        lblAsks->setObjectName(QStringLiteral("lblAsks"));
        lblAsks->setTextFormat(Qt::PlainText);
        lblAsks->setGeometry(7, 8, width() - 14, kLine);
        lblServer = new QLabel(this);
        lblServer->setObjectName(QStringLiteral("lblServer"));
        lblServer->setTextFormat(Qt::PlainText);
        QFont font = lblServer->font();
        font.setBold(true);
        lblServer->setFont(font);
        lblServer->setGeometry(7, 8 + kLine, width() - 14, kLine);
        lblServer->setText(
            lblServer->fontMetrics().elidedText(strServer, Qt::ElideMiddle, lblServer->width()));
        lblServer->setToolTip(strServer);
    }

    if (question.fRejected) {
        // Over everything else, which moves down by its row.
        lblRejected = new QLabel(this);
        lblRejected->setObjectName(QStringLiteral("lblRejected"));
        lblRejected->setTextFormat(Qt::PlainText);
        lblRejected->setWordWrap(true);
        lblRejected->setText(tr("Login not accepted by the server. Please try again."));
        const int iHeight = lblRejected->heightForWidth(width() - 14);
        for (QWidget* pChild : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            pChild->move(pChild->x(), pChild->y() + iHeight + 6);
        lblRejected->setGeometry(7, 6, width() - 14, iHeight);
        setFixedSize(width(), height() + iHeight + 6);
    }
    txtUserName->setText(QString::fromStdString(question.strUserName));

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);

    // Esc and the close box reject, which leaves fOK false.
    fOK = false;
    // With the user name kept, the password is what is left to type.
    (txtUserName->text().isEmpty() ? txtUserName : txtPassword)->setFocus();

    // Centred on the screen where the program may place its windows; on
    // Wayland the compositor places the dialog (over its parent, if any).
    QScreen* pScreen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (pScreen && parvane::CanPlaceOwnWindows()) {
        const QRect rcScreen = pScreen->availableGeometry();
        move(rcScreen.center() - QPoint(width() / 2, height() / 2));
    }
}

void frmLogin::cmdOK_Click() {
    fOK = true;
    accept();
}

void frmLogin::cmdCancel_Click() {
    fOK = false;
    reject();
}
