#include "Icons.h"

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

class SvgIconEngine : public QIconEngine {
public:
    explicit SvgIconEngine(std::shared_ptr<QSvgRenderer> renderer)
        : m_renderer(std::move(renderer)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        if (mode == QIcon::Disabled) painter->setOpacity(0.45);
        m_renderer->render(painter, QRectF(rect));
    }

    // Asked with the device pixel size, so the picture is drawn at full
    // resolution rather than scaled from a small bitmap.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new SvgIconEngine(m_renderer); }
    QString key() const override { return QStringLiteral("parvane-svg"); }

private:
    std::shared_ptr<QSvgRenderer> m_renderer;
};

QIcon FromResource(const char* pszName) {
    static const bool fInit = (InitIconResources(), true);
    (void)fInit;
    auto renderer =
        std::make_shared<QSvgRenderer>(QStringLiteral(":/icons/") + QLatin1String(pszName));
    return QIcon(new SvgIconEngine(std::move(renderer)));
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
