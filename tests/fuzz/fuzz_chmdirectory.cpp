// The directory of a help file, read before chmlib gets the file: a file is either refused with
// a reason in printable text, or every entry it lists keeps to its bounds; either way no chunk is
// read more than twice, so the work stays bounded by the size of the file.

#include "fuzz/FuzzCheck.h"
#include "platform/helpfile/ChmDirectory.h"

namespace {

// The two headers, read twice each at most.
constexpr qint64 kHeaders = 2 * (0x60 + 0x54);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file = fuzzInput(data, size);
    qint64 read = 0;
    const ChmDirectory::Reader reader = [&](quint64 offset, qint64 length) {
        read += length;
        if (offset >= quint64(file.size())) return QByteArray();
        return file.mid(qint64(offset), length);
    };
    ChmDirectory::Problem problem;
    const std::optional<ChmDirectory> directory =
        ChmDirectory::Read(quint64(file.size()), reader, &problem);
    FUZZ_CHECK(read <= kHeaders + 2 * file.size(), "no chunk is read more than twice");
    if (!directory) {
        FUZZ_CHECK((problem.refusal == ChmDirectory::Refusal::NotHelpFile) == problem.why.isEmpty(),
                   "a damaged file has a reason, what is no help file needs none");
        for (QChar c : problem.why) FUZZ_CHECK(c.isPrint(), "the reason is printable text");
        return 0;
    }
    for (const ChmDirectory::Entry& entry : directory->entries()) {
        FUZZ_CHECK(entry.name.size() <= ChmDirectory::MaxNameLength && !entry.name.contains('\0'),
                   "a name fits chmlib's buffer as a C string");
        FUZZ_CHECK(entry.section <= 1, "an entry lies in a known section");
        FUZZ_CHECK(entry.section == 1 || (entry.start <= quint64(file.size()) &&
                                          entry.length <= quint64(file.size()) - entry.start),
                   "a stored entry lies inside the file");
    }
    return 0;
}
