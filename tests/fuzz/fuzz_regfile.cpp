// .reg files: a file that parses is applied to empty hives, which must be hives our own reader
// takes back; what is exported from them parses again, and applied and exported once more
// gives the same files. A REGEDIT4 export either says why it cannot hold the hives or holds them
// whole: read back, it gives the same hives.

#include "fuzz/FuzzCheck.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/WineHive.h"

#include <utility>

namespace {

struct Machine {
    WineHive localMachine = WineHive::empty(QStringLiteral("REGISTRY\\\\Machine"));
    WineHive currentUser =
        WineHive::empty(QStringLiteral("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"));

    void apply(const QList<RegOperation>& operations) {
        RegFile::apply(operations, &localMachine, &currentUser);
    }
    // Each hive as one .reg file, from its root; the files that could be written.
    QByteArrayList exported(RegFile::Format format = RegFile::Format::Version5,
                            QString* error = nullptr) const {
        QByteArrayList files;
        for (const auto& [hive, id] : {std::pair{&localMachine, HiveId::LocalMachine},
                                       std::pair{&currentUser, HiveId::CurrentUser}}) {
            if (const auto file = RegFile::exportTree(*hive, {id, QString(), true}, format, error))
                files.append(*file);
        }
        return files;
    }
    void apply(const QByteArrayList& files) {
        QString error;
        for (const QByteArray& file : files) {
            const auto again = RegFile::parse(file, QStringLiteral("export.reg"), &error);
            FUZZ_CHECK(again, "an exported file parses");
            apply(*again);
        }
    }
};

void checkHive(const WineHive& hive) {
    const QByteArray text = hive.serialize();
    QString error;
    const std::optional<WineHive> again = WineHive::parse(text, QStringLiteral("fuzz.reg"), &error);
    FUZZ_CHECK(again, "an imported hive is a hive");
    FUZZ_CHECK(again->serialize() == text, "an imported hive is written back as it was read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString error;
    const auto operations =
        RegFile::parse(fuzzInput(data, size), QStringLiteral("fuzz.reg"), &error);
    if (!operations) {
        FUZZ_CHECK(!error.isEmpty(), "a refused file says why");
        return 0;
    }
    Machine first;
    first.apply(*operations);
    checkHive(first.localMachine);
    checkHive(first.currentUser);

    const QByteArrayList once = first.exported();
    FUZZ_CHECK(once.size() == 2, "every hive can be exported");
    Machine second;
    second.apply(once);
    FUZZ_CHECK(second.exported() == once,
               "an exported file applied and exported again is the same file");

    QString why;
    const QByteArrayList regedit4 = first.exported(RegFile::Format::Regedit4, &why);
    if (regedit4.size() < 2) {
        FUZZ_CHECK(!why.isEmpty(), "a REGEDIT4 file that cannot be written says why");
        return 0;
    }
    Machine third;
    third.apply(regedit4);
    FUZZ_CHECK(third.exported() == once, "a REGEDIT4 file gives back what was exported");
    return 0;
}
