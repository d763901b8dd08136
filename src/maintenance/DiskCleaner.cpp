#include "maintenance/DiskCleaner.h"

#include "platform/files/FileSearch.h"
#include "platform/files/MatchSpec.h"
#include "platform/files/Trash.h"
#include "platform/machine/Prefix.h"
#include "stores/RegionalFormat.h"
#include "ui/modDialogs.h"

#include <QFile>

DiskCleaner::DiskCleaner(const Prefix& prefix)
    : m_prefix(prefix), m_patterns(std::make_unique<WildcardList>(JunkFilePatterns)) {}

DiskCleaner::~DiskCleaner() {
    StopSearch();
}

void DiskCleaner::BeginSearch(const QString& root, bool recurse,
                              std::function<void()> whenFinished) {
    StopSearch();
    m_params = {};
    m_params.root = root;
    m_params.patterns = JunkFilePatterns;
    m_params.recurse = recurse;
    m_folder.clear();
    m_folderText.clear();
    const QString hostRoot = m_prefix.toHost(root);
    m_search = std::make_unique<FileSearch>(QFile::encodeName(hostRoot).toStdString(), *m_patterns,
                                            FileSearch::Options{recurse, 0});
    m_search->start(std::move(whenFinished));
}

QStringList DiskCleaner::TakeFound() {
    QStringList found;
    if (!m_search) return found;
    m_search->take([&](std::string_view folder, std::string_view name) {
        if (folder != m_folder || m_folderText.isEmpty()) {
            m_folder = folder;
            m_folderText = m_params.root;
            if (!folder.empty()) {
                QString dos = QString::fromUtf8(folder.data(), qsizetype(folder.size()));
                dos.replace(QLatin1Char('/'), QLatin1Char('\\'));
                m_folderText += dos + QLatin1Char('\\');
            }
        }
        found.append(m_folderText + QString::fromUtf8(name.data(), qsizetype(name.size())));
    });
    m_params.found += found.size();
    return found;
}

bool DiskCleaner::SearchFinished() const {
    return !m_search || m_search->finished();
}

void DiskCleaner::StopSearch() {
    if (!m_search) return;
    m_search->stop();
    m_search->wait();
}

const FileSearchParams& DiskCleaner::Params() {
    if (m_search) m_params.scanned = qint64(m_search->scanned());
    return m_params;
}

bool DiskCleaner::MoveToRecycleBin(const QString& FileSpec, bool NoConfirm, QString* why) {
    modDialogs::SetStandardDialogColours();
    const QString host = m_prefix.toHost(FileSpec);
    if (!NoConfirm &&
        modDialogs::MsgBox(QStringLiteral("Are you sure you want to send '%1' to the Recycle Bin?")
                               .arg(FileSpec.section(QLatin1Char('\\'), -1)),
                           modDialogs::vbYesNo | modDialogs::vbQuestion,
                           QStringLiteral("Confirm File Delete")) != modDialogs::vbYes) {
        if (why) *why = QStringLiteral("the deletion was cancelled");
        return false;
    }
    QString reason;
    const bool moved = MoveToTrash(host, &reason);
    if (!moved && !NoConfirm)
        modDialogs::MsgBox(QStringLiteral("Cannot delete %1: %2").arg(FileSpec, reason),
                           modDialogs::vbCritical, QStringLiteral("Error Deleting File"));
    if (!moved && why) *why = reason;
    return moved;
}

QString DiskCleaner::SearchTimeText(qint64 nanoseconds, const RegionalFormat& format) {
    const qint64 hundredths =
        RegionalFormat::Hundredths(quint64(qMax<qint64>(0, nanoseconds)), 1'000'000'000);
    return format.FormatNumber(hundredths) + QStringLiteral("  seconds");
}
