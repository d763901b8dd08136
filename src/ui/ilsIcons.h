#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The task pane's image list: icons 0 to 15, drawn as SVG in the application's folder
// (icons/ils00.svg ... icons/ils15.svg). A missing picture gives an empty icon at its index.
QList<QIcon> LoadImageList(const QString& appFolder);
// One SVG picture of the application's folder rendered at the given size; null when missing.
QPixmap LoadPicture(const QString& appFolder, const QString& name, int size);

constexpr int kImageListSize = 16;
