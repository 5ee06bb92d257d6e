// SPDX-License-Identifier: GPL-3.0-or-later
#include "Icons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>

// The icons live in the shell's static library, whose resources must be
// registered by hand.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace Icons {
namespace {

// The picture, and the pixmaps already drawn from it (the window's icon is
// asked for at four sizes, twice, as the window is created).
struct SvgPicture {
    explicit SvgPicture(const QString& strFile) : renderer(strFile) {}
    QSvgRenderer renderer;
    QHash<QPair<QSize, int>, QPixmap> drawn;  // by size and mode
};

class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(std::shared_ptr<SvgPicture> picture) : m_picture(std::move(picture)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        if (mode == QIcon::Disabled) painter->setOpacity(0.45);
        m_picture->renderer.render(painter, QRectF(rect));
    }

    // Asked with the device pixel size, so the picture is drawn at full
    // resolution rather than scaled from a small bitmap.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPair<QSize, int> key(size, static_cast<int>(mode));
        if (const auto it = m_picture->drawn.constFind(key); it != m_picture->drawn.cend())
            return *it;
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter painter(&pm);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        m_picture->drawn.insert(key, pm);
        return pm;
    }

    QIconEngine* clone() const override { return new SvgIconEngine(m_picture); }
    QString key() const override { return QStringLiteral("parvane-svg"); }

private:
    std::shared_ptr<SvgPicture> m_picture;
};

QIcon FromResource(const char* pszName) {
    static const bool fInit = (InitIconResources(), true);
    (void)fInit;
    return QIcon(new SvgIconEngine(
        std::make_shared<SvgPicture>(QStringLiteral(":/icons/") + QLatin1String(pszName))));
}

}  // namespace

QIcon DesignFolder() {
    static const QIcon icon = FromResource("folder-design.svg");
    return icon;
}
QIcon EmptyFolder() {
    static const QIcon icon = FromResource("folder-empty.svg");
    return icon;
}
QIcon FullFolder() {
    static const QIcon icon = FromResource("folder-full.svg");
    return icon;
}
QIcon OpenEnvelope() {
    static const QIcon icon = FromResource("envelope-open.svg");
    return icon;
}
QIcon ClosedEnvelope() {
    static const QIcon icon = FromResource("envelope-closed.svg");
    return icon;
}

QIcon ForWindow(parvane::WindowIcon icon) {
    switch (icon) {
        case parvane::WindowIcon::EmptyFolder:
            return EmptyFolder();
        case parvane::WindowIcon::FullFolder:
            return FullFolder();
        case parvane::WindowIcon::Design:
            break;
    }
    return DesignFolder();
}

std::vector<QIcon> BoxImages() { return {EmptyFolder(), FullFolder()}; }
std::vector<QIcon> DocImages() { return {OpenEnvelope(), ClosedEnvelope()}; }

}  // namespace Icons
