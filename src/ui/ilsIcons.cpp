/*
 * Renders the application's SVG pictures into pixmaps and builds the task pane's image list from
 * them. LoadImageList renders each index at 16 and at 32 pixels and keeps every index, even when
 * its file is missing.
 */
#include "ui/ilsIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QPixmap LoadPicture(const QString& appFolder, const QString& name, int size) {
    QSvgRenderer renderer(appFolder + QStringLiteral("/icons/") + name);
    if (!renderer.isValid()) return {};
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    return pixmap;
}

QList<QIcon> LoadImageList(const QString& appFolder) {
    QList<QIcon> icons;
    for (int i = 0; i < kImageListSize; ++i) {
        // Two digits, zero-padded: index 7 gives ils07.svg.
        const QString name = QStringLiteral("ils%1.svg").arg(i, 2, 10, QLatin1Char('0'));
        QIcon icon;
        for (int size : {16, 32}) {
            const QPixmap pixmap = LoadPicture(appFolder, name, size);
            if (!pixmap.isNull()) icon.addPixmap(pixmap);
        }
        icons.append(icon);
    }
    return icons;
}
