/*
 * Checks how TrashListing reads a Trash folder laid out as files/ beside info/, where an item in
 * files/ is listed only when a usable .trashinfo record stands beside it. Each test builds its
 * folder with put and record, then compares the listed names, original paths, host paths, dates
 * and folder flags. initTestCase points XDG_DATA_HOME at a temporary folder before any test runs,
 * so HomeTrash and AllItems see that folder and not the user's own.
 */
#include "platform/files/TrashListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the parent folders first, so a path deep under files/ or info/ needs no earlier mkpath;
// the content defaults to empty, giving a zero-byte item.
void put(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Builds the text of a .trashinfo record: a [Trash Info] group with a Path key and a DeletionDate
// key, the date written without a zone.
QByteArray record(const QByteArray& path, const QByteArray& date = "2023-11-05T08:09:10") {
    return "[Trash Info]\nPath=" + path + "\nDeletionDate=" + date + "\n";
}

}  // namespace

class tst_TrashListing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void homeTrashIsInTheDataFolder();
    void itemsWithTheirRecords();
    void pathsRelativeToTheTopOfTheFileSystem();
    void allItemsIncludeTheHomeTrash();

private:
    QTemporaryDir m_data;
};

void tst_TrashListing::initTestCase() {
    // GLib reads the variable once per process.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
}

void tst_TrashListing::homeTrashIsInTheDataFolder() {
    QCOMPARE(TrashListing::HomeTrash(), m_data.filePath(QStringLiteral("Trash")));
}

void tst_TrashListing::itemsWithTheirRecords() {
    QTemporaryDir trash;
    const QString t = trash.path();
    put(t + "/files/report.doc", "12345");
    put(t + "/info/report.doc.trashinfo", record("/home/ann/Docs/report.doc"));
    put(t + "/files/report.2.doc");
    // A second item whose original name is also report.doc is stored under another name in files/;
    // the listing still calls it report.doc, and the %20 in its path comes back as a space.
    put(t + "/info/report.2.doc.trashinfo", record("/home/ann/Old%20Docs/report.doc"));
    QDir().mkpath(t + "/files/Photos");
    // A folder item whose record has a percent-encoded path and a date that does not parse, so its
    // name is the decoded last part of Path and its date is invalid.
    put(t + "/info/Photos.trashinfo", record("/home/ann/%C3%84pfel", "not a date"));
    // Left out: an item without its record, a record without its item, a record without a path.
    put(t + "/files/orphan.txt");
    put(t + "/info/ghost.txt.trashinfo", record("/home/ann/ghost.txt"));
    put(t + "/files/nopath.txt");
    put(t + "/info/nopath.txt.trashinfo", "[Trash Info]\nDeletionDate=2023-01-01T00:00:00\n");
    put(t + "/files/garbage.txt");
    // A record that is not a key file at all is dropped like the other three left-out cases.
    put(t + "/info/garbage.txt.trashinfo", "\xff\xfe this is no key file");

    const QList<TrashedItem> items = TrashListing::ItemsOf(t);
    QStringList names;
    for (const TrashedItem& item : items) names << item.name;
    // Only the three items with a whole record remain, and each name is the last part of the
    // original path, not the name in files/.
    QCOMPARE(names, (QStringList{"report.doc", "report.doc", QStringLiteral("\u00c4pfel")}));

    // Same names keep the order of the trash's own names.
    QCOMPARE(items.at(0).originalPath, QStringLiteral("/home/ann/Old Docs/report.doc"));
    QCOMPARE(items.at(1).originalPath, QStringLiteral("/home/ann/Docs/report.doc"));
    QCOMPARE(items.at(1).hostPath, t + "/files/report.doc");
    QCOMPARE(items.at(1).deleted, QDateTime(QDate(2023, 11, 5), QTime(8, 9, 10)));
    QVERIFY(!items.at(1).isFolder);
    QVERIFY(items.at(2).isFolder);
    QVERIFY(!items.at(2).deleted.isValid());
}

void tst_TrashListing::pathsRelativeToTheTopOfTheFileSystem() {
    QTemporaryDir trash;
    put(trash.path() + "/files/a.txt");
    put(trash.path() + "/info/a.txt.trashinfo", record("stuff/a.txt"));
    const QList<TrashedItem> items =
        TrashListing::ItemsOf(trash.path(), QStringLiteral("/media/usb"));
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).originalPath, QStringLiteral("/media/usb/stuff/a.txt"));
    QCOMPARE(items.at(0).name, QStringLiteral("a.txt"));
}

void tst_TrashListing::allItemsIncludeTheHomeTrash() {
    const QString home = TrashListing::HomeTrash();
    // Planted in the home trash, which lies under the temporary data folder set in initTestCase;
    // AllItems has to include it.
    put(home + "/files/planted.bin");
    put(home + "/info/planted.bin.trashinfo", record("/tmp/planted.bin"));
    bool found = false;
    for (const TrashedItem& item : TrashListing::AllItems())
        found = found || item.hostPath == home + "/files/planted.bin";
    QVERIFY(found);
    // Reading changes nothing.
    QVERIFY(QFile::exists(home + "/files/planted.bin"));
    QVERIFY(QFile::exists(home + "/info/planted.bin.trashinfo"));
}

QTEST_GUILESS_MAIN(tst_TrashListing)
#include "tst_trashlisting.moc"
