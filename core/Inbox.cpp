// SPDX-License-Identifier: GPL-3.0-or-later
#include "Inbox.h"

#include "OperationGuard.h"

namespace parvane {

Inbox::Inbox(DesktopServices desktop, std::string strAppPath)
    : m_inet(desktop.pump),
      m_countedPrompts(desktop.prompts, m_activity),
      m_desktop{m_countedPrompts, desktop.face, desktop.pump, desktop.launcher, desktop.pProgress},
      strAppPath(std::move(strAppPath)) {}

Inbox::~Inbox() = default;

bool Inbox::UnreadDocs() const { return m_lvDocs.CountWithIcon(kIconNew) > 0; }

int Inbox::UnreadDocCount() const { return m_lvDocs.CountWithIcon(kIconNew); }

void Inbox::NotifyUnread(bool fAreUnread) {
    WindowFace& face = m_desktop.face;
    if (fAreUnread) {
        if (face.Icon() != WindowIcon::FullFolder) {
            face.SetIcon(WindowIcon::FullFolder);
            face.Beep();
        }
    } else if (face.Icon() != WindowIcon::EmptyFolder) {
        face.SetIcon(WindowIcon::EmptyFolder);
    }
}

void Inbox::ShowBoxTitle() {
    m_strTitle = "Parvane - " + m_strMyBox;
    m_desktop.face.SetCaption(m_strTitle);
}

OperationGuard::OperationGuard(Inbox& inbox)
    : m_scope(inbox.activity(), Activity::Kind::Operation) {}

}  // namespace parvane
