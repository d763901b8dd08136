// INI files: a file is written back byte for byte; a key set reads back, from memory and from
// the written file, and every other line stays as it was.

#include "fuzz/FuzzCheck.h"
#include "platform/machine/IniFile.h"

#include <QList>
#include <QString>

namespace {

// Names and texts the tool uses, so that they meet the input's own sections and keys.
const char* const kSections[] = {"386enh", "vcache", "boot", "Fuzz"};
const char* const kKeys[] = {"ConservativeSwapfileUsage", "MinFileCache", "a", "Fuzz"};
const char* const kTexts[] = {"ON", "OFF", "1024", ""};

// The lines of an INI file's text without their line ends, and without carriage returns at
// their ends: a stray one at the end of a file may become part of the line end a new line
// needs.
QList<QByteArray> lines(const QByteArray& text) {
    QList<QByteArray> out = text.split('\n');
    for (QByteArray& line : out)
        while (line.endsWith('\r')) line.chop(1);
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

// True when after is before with at most one line replaced and at most three lines added, all
// in one place: a key line replaced, or a key (and its section) added.
bool changedInOnePlace(const QList<QByteArray>& before, const QList<QByteArray>& after) {
    qsizetype same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same]) ++same;
    qsizetype tail = 0;
    while (tail < before.size() - same && tail < after.size() - same &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return before.size() - same - tail <= 1 && after.size() - same - tail <= 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = fuzzInput(data, size);
    IniFile file = IniFile::parse(text);
    FUZZ_CHECK(file.serialize() == text, "an unchanged file is written back as it was read");

    const uint8_t pick = size ? data[size - 1] : 0;
    const QString section = QString::fromLatin1(kSections[pick & 3]);
    const QString key = QString::fromLatin1(kKeys[(pick >> 2) & 3]);
    const QString value = QString::fromLatin1(kTexts[(pick >> 4) & 3]);
    file.setValue(section, key, value);
    FUZZ_CHECK(file.value(section, key) == value, "a key set reads back");
    const QByteArray saved = file.serialize();
    const IniFile again = IniFile::parse(saved);
    FUZZ_CHECK(again.value(section, key) == value, "a key set reads back from the written file");
    FUZZ_CHECK(changedInOnePlace(lines(text), lines(saved)), "the other lines stay as they were");
    return 0;
}
