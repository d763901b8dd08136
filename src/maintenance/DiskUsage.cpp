/*
 * Holds the helpers for the disk-usage tree's texts and keys, and FolderList, which lists one
 * folder's subfolders through FolderSizes and hands them out as UsageNodes. Take advances a cursor
 * up to the count FolderSizes reports as settled, so each subfolder is handed out once and in
 * listing order. An opened folder without subfolders yields a single marker node instead. Done
 * compares the same cursor, letting a caller poll Take until every node is out.
 */
#include "maintenance/DiskUsage.h"

#include "platform/files/FolderSizes.h"
#include "platform/machine/Prefix.h"

#include <QFile>

namespace DiskUsage {

QString RootText(const QString& driveText) {
    return QStringLiteral("Contents of drive ") + driveText + QLatin1Char('\\');
}

QString SizeText(quint64 bytes, const RegionalFormat& format) {
    // 1,572,864 bytes over 1,048,576 give 150 hundredths, shown as "1.50" with the regional
    // decimal sign.
    return format.FormatFixed(RegionalFormat::Hundredths(bytes, 1024 * 1024));
}

std::optional<QString> FolderOfKey(const QString& mvPath) {
    // The marker key is ten characters long, so a root marker and a nested key ending in it both
    // yield nothing.
    if (mvPath.right(10) == MarkerKey) return std::nullopt;
    if (mvPath == RootKey) return QString();
    return mvPath;
}

}  // namespace DiskUsage

FolderList::FolderList(const Prefix& prefix, const QString& mvDrive, const QString& folderKey,
                       RegionalFormat format)
    : m_key(folderKey), m_format(std::move(format)) {
    const QString host = prefix.toHost(mvDrive + folderKey);
    m_sizes = std::make_unique<FolderSizes>(QFile::encodeName(host).toStdString());
}

FolderList::~FolderList() = default;

bool FolderList::Opened() const {
    return m_sizes->opened();
}

void FolderList::Start(std::function<void()> whenFinished) {
    m_sizes->start(std::move(whenFinished));
}

QList<UsageNode> FolderList::Take() {
    QList<UsageNode> nodes;
    const std::vector<std::string>& names = m_sizes->subfolders();
    for (const std::size_t settled = m_sizes->settled(); m_next < settled; ++m_next) {
        const std::string& raw = names[m_next];
        const QString name = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        UsageNode node;
        node.parentKey = m_key;
        // A child of "windows" named "system32" gets the key "windows\system32"; children of the
        // root use their bare name.
        node.key = m_key.isEmpty() ? name : m_key + QLatin1Char('\\') + name;
        node.text = name + QStringLiteral(" (") +
                    DiskUsage::SizeText(m_sizes->size(m_next), m_format) + QStringLiteral(" MB)");
        node.image = 1;
        node.selectedImage = 2;
        nodes.append(node);
    }
    // The marker is added once, and only for a folder that opened but holds no subfolders.
    if (m_sizes->opened() && names.empty() && !m_markerTaken) {
        m_markerTaken = true;
        UsageNode marker;
        marker.parentKey = m_key;
        marker.key = m_key.isEmpty() ? DiskUsage::MarkerKey
                                     : m_key + QLatin1Char('\\') + DiskUsage::MarkerKey;
        marker.text = DiskUsage::MarkerText;
        marker.image = 3;
        nodes.append(marker);
    }
    return nodes;
}

bool FolderList::Done() const {
    const std::size_t count = m_sizes->subfolders().size();
    if (!m_sizes->opened()) return true;
    // A folder that did not open is done at once; an empty one is done once its marker is taken;
    // otherwise it is done when every subfolder is taken.
    return count == 0 ? m_markerTaken : m_next == count;
}

void FolderList::Stop() {
    m_sizes->stop();
    m_sizes->wait();
}
