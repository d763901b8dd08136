#pragma once

#include "stores/RegionalFormat.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FolderSizes;
class Prefix;

// One node of the disk-usage tree as the tree is to show it.
struct UsageNode {
    QString parentKey;  // empty: under the root
    QString key;
    QString text;
    int image = 1;          // 1 the root and folders, 3 the marker
    int selectedImage = 0;  // 2 for folders; 0 none
};

namespace DiskUsage {

inline const QString RootKey = QStringLiteral("main");
inline const QString MarkerKey = QStringLiteral("|NONE|HERE");
inline const QString MarkerText = QStringLiteral("No folders under this path!");

// "Contents of drive " followed by the drive list's text and a backslash.
QString RootText(const QString& driveText);
// Bytes in megabytes with the pattern "#0.00" and the regional decimal sign, a half rounded
// away from zero.
QString SizeText(quint64 bytes, const RegionalFormat& format);
// The folder that ShowFolderList lists for mvPath: nothing for a marker key, the drive root
// (empty) for "" and "main", else mvPath itself.
std::optional<QString> FolderOfKey(const QString& mvPath);

}  // namespace DiskUsage

// One listing of ShowFolderList: the subfolders of one folder of a drive, each sized by a walk
// of its own subtree on threads of their own, handed over as tree nodes in listing order as
// soon as their sizes are known; a folder without subfolders gets the marker node.
class FolderList {
public:
    // mvDrive: the drive root ("c:\"); folderKey: a folder node's key, empty for the root.
    FolderList(const Prefix& prefix, const QString& mvDrive, const QString& folderKey,
               RegionalFormat format);
    ~FolderList();

    // False when the folder could not be opened: it gets no nodes, not even the marker.
    bool Opened() const;
    // whenFinished is called once every size is known, on one of the walk's threads or right
    // away on the caller's.
    void Start(std::function<void()> whenFinished = {});
    // The nodes ready since the last call, in order.
    QList<UsageNode> Take();
    // Every node has been taken.
    bool Done() const;
    void Stop();

private:
    QString m_key;
    RegionalFormat m_format;
    std::unique_ptr<FolderSizes> m_sizes;
    std::size_t m_next = 0;
    bool m_markerTaken = false;
};
