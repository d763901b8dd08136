// The HTML inside help files: titles come with their blanks folded, tag and attribute names in
// lower case, references decoded never longer than written, and sitemap lists within their
// limits.

#include "fuzz/FuzzCheck.h"
#include "platform/helpfile/HtmlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString html = HtmlText::Decode(fuzzInput(data, size));

    const QString title = HtmlText::Title(html);
    FUZZ_CHECK(title == title.simplified(), "a title has its blanks folded");

    const QString decoded = HtmlText::DecodeEntities(html);
    FUZZ_CHECK(decoded.size() <= html.size(),
               "a reference is never longer than what it stands for");
    if (!html.contains(QLatin1Char('&')))
        FUZZ_CHECK(decoded == html, "text without references is left as it is");

    for (const HtmlText::Tag& tag : HtmlText::Tags(html)) {
        FUZZ_CHECK(tag.name == tag.name.toLower(), "tag names are in lower case");
        for (auto it = tag.attributes.cbegin(); it != tag.attributes.cend(); ++it)
            FUZZ_CHECK(it.key() == it.key().toLower(), "attribute names are in lower case");
    }

    const QList<HtmlText::SitemapItem> items = HtmlText::ParseSitemap(html);
    FUZZ_CHECK(items.size() <= HtmlText::MaxSitemapItems, "a sitemap keeps to its entry limit");
    for (const HtmlText::SitemapItem& item : items)
        FUZZ_CHECK(item.level >= 0 && item.level <= HtmlText::MaxSitemapLevel,
                   "a sitemap entry keeps to the nesting limit");
    return 0;
}
