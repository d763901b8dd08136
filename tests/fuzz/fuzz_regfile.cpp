// .reg files: a file that parses is applied to empty hives, which must be hives our own reader
// takes back; what is exported from them parses again, and applied and exported once more
// gives the same files.

#include "fuzz/FuzzCheck.h"
#include "platform/registry/RegFile.h"
#include "platform/registry/WineHive.h"

namespace {

struct Machine {
    WineHive localMachine = WineHive::empty(QStringLiteral("REGISTRY\\\\Machine"));
    WineHive currentUser =
        WineHive::empty(QStringLiteral("REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"));

    void apply(const QList<RegOperation>& operations) {
        RegFile::apply(operations, &localMachine, &currentUser);
    }
    // Each hive as one .reg file, from its root.
    QByteArrayList exported() const {
        return {RegFile::exportTree(localMachine, {HiveId::LocalMachine, QString(), true}),
                RegFile::exportTree(currentUser, {HiveId::CurrentUser, QString(), true})};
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
    Machine second;
    for (const QByteArray& file : once) {
        const auto again = RegFile::parse(file, QStringLiteral("export.reg"), &error);
        FUZZ_CHECK(again, "an exported file parses");
        second.apply(*again);
    }
    FUZZ_CHECK(second.exported() == once,
               "an exported file applied and exported again is the same file");
    return 0;
}
