// Wine's hive files: a hive that parses is written back byte for byte; a value set reads back,
// and the changed hive parses again to the same keys and values.

#include "fuzz/FuzzCheck.h"
#include "platform/registry/WineHive.h"

#include <QStringList>

namespace {

// The keys of the tree down to a few levels, each with its values as Wine writes them, depth
// first. Reaching a key by its path costs its depth, so deep trees are cut short.
void dump(const WineHive& hive, const QString& path, int depth, int* budget, QByteArray* out) {
    if (depth > 8 || --*budget < 0) return;
    *out += '[' + path.toUtf8() + "]\n";
    for (const HiveValue& value : hive.values(path)) *out += WineHive::formatValue(value) + '\n';
    for (const QString& child : hive.subkeys(path))
        dump(hive, path.isEmpty() ? child : path + QLatin1Char('\\') + child, depth + 1, budget,
             out);
}

QByteArray dump(const WineHive& hive) {
    QByteArray out;
    int budget = 2000;
    dump(hive, QString(), 0, &budget, &out);
    return out;
}

std::optional<WineHive> parse(const QByteArray& text) {
    QString error;
    std::optional<WineHive> hive = WineHive::parse(text, QStringLiteral("fuzz.reg"), &error);
    FUZZ_CHECK(hive || !error.isEmpty(), "a refused hive says why");
    return hive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = fuzzInput(data, size);
    std::optional<WineHive> hive = parse(text);
    if (!hive) return 0;
    FUZZ_CHECK(hive->serialize() == text, "an unchanged hive is written back as it was read");

    // A value of a type and data taken from the input, in the first key there is.
    const QStringList top = hive->subkeys(QString());
    const QString key = top.isEmpty() ? QStringLiteral("Fuzz") : top.first();
    FUZZ_CHECK(hive->createKey(key), "a key one level deep can be made");
    const quint32 type = size ? data[0] % 12 : 3;
    const HiveValue value{QStringLiteral("Fuzz Value"), type, text.right(40)};
    FUZZ_CHECK(hive->setValue(key, value), "a value is set in a key that exists");
    const std::optional<HiveValue> back = hive->value(key, value.name);
    FUZZ_CHECK(back && back->type == value.type && back->data == value.data,
               "a value set reads back");
    if (top.size() > 1) FUZZ_CHECK(hive->deleteKey(top.last()), "a key that exists is deleted");

    const QByteArray saved = hive->serialize();
    std::optional<WineHive> again = parse(saved);
    FUZZ_CHECK(again, "a changed hive parses again");
    FUZZ_CHECK(again->serialize() == saved, "a saved hive is written back as it was read");
    FUZZ_CHECK(dump(*again) == dump(*hive), "a saved hive reads back to the same keys and values");
    if (top.size() > 1) FUZZ_CHECK(!again->hasKey(top.last()), "a deleted key stays deleted");
    return 0;
}
