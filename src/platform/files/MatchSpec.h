#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// The shell's wildcard matching of file names against a list of patterns separated by
// semicolons ("*.tmp;~*.*"). A name matches when it matches at least one element: case is
// ignored for the letters of Windows-1252, "*" matches any run of characters (none included),
// "?" exactly one character, every other character itself; an empty element matches nothing.
//
// The list is compiled once and then matched against many names, so that a search of a whole
// drive does not parse the patterns again for every file.
class WildcardList {
public:
    explicit WildcardList(const QString& spec);

    // A name as the file system holds it: UTF-8, where a byte that starts no valid character
    // counts as one character of its own.
    bool matches(std::string_view name) const;
    bool matches(QStringView name) const;
    // Whether the list has any element that can match.
    bool empty() const { return m_patterns.empty(); }

    // The ASCII characters of a name, folded, as a set: a pattern can only match names that
    // hold every ASCII character it names.
    struct CharSet {
        std::uint64_t low = 0, high = 0;
        void add(unsigned c) { (c < 64 ? low : high) |= std::uint64_t(1) << (c & 63); }
        bool holds(const CharSet& other) const {
            return (other.low & ~low) == 0 && (other.high & ~high) == 0;
        }
    };

private:
    struct Pattern {
        std::vector<char32_t> tokens;  // folded characters, kStar and kOne
        CharSet needs;
    };

    template <class Name>
    bool matchesAny(const Name& name) const;

    std::vector<Pattern> m_patterns;
    // Patterns whose last token is an ASCII character, by that character: a name can only match
    // them when it ends in the same letter. Indices into m_patterns.
    std::array<std::vector<unsigned>, 128> m_byLastChar;
    // The rest (ending in a wildcard or a character beyond ASCII): tried for every name.
    std::vector<unsigned> m_always;
};

// True when sFile, used up to its first zero character, matches one of the elements of sSpec.
bool MatchSpec(const QString& sFile, const QString& sSpec);
