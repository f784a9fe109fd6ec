/*
 * Edits page HTML as a string, walking its opening tags from front to back with a regular
 * expression instead of a parser. The class list of each tag decides whether the element stays,
 * goes with its content, or loses just its two tags. For the last two the matching close tag is
 * found by counting nesting, and the scan resumes where the opening tag stood, because the text
 * has moved up to that place.
 */
#include "TesselApp/Help/ManualPageChrome.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace {

enum class Treatment { keep, remove, unwrap };

Treatment treatmentOf(const QString &attributes)
{
    static const QRegularExpression classAttribute(QStringLiteral(R"re(\bclass\s*=\s*"([^"]*)")re"));
    const QRegularExpressionMatch match = classAttribute.match(attributes);
    if (!match.hasMatch())
        return Treatment::keep;
    static const QStringList chrome{
        QStringLiteral("masthead"), QStringLiteral("toc"), QStringLiteral("toc-toggle"), QStringLiteral("site-footer")};
    // Whole class names are compared, so "toc-section-number" does not count as "toc" and chapter
    // numbers stay on the page. A chrome class wins over "layout" when an element has both.
    const QStringList classes = match.captured(1).split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts);
    for (const QString &name : classes)
        if (chrome.contains(name))
            return Treatment::remove;
    return classes.contains(QStringLiteral("layout")) ? Treatment::unwrap : Treatment::keep;
}

/// Where the element opened by the tag ending at `from` closes: the start and end of its closing
/// tag, counting nested elements of the same name. Unclosed: the end of the text.
std::pair<qsizetype, qsizetype> closingTag(const QString &html, const QString &name, qsizetype from)
{
    const QRegularExpression tags(QStringLiteral("<(/?)%1\\b[^>]*>").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    int depth = 1;
    QRegularExpressionMatchIterator it = tags.globalMatch(html, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch tag = it.next();
        if (tag.captured(0).endsWith(QStringLiteral("/>")))
            continue;
        // With "<div></div></div>" after the opening tag, the depth runs 1, 2, 1, 0, and the last
        // tag is the one returned.
        depth += tag.capturedLength(1) == 0 ? 1 : -1;
        if (depth == 0)
            return {tag.capturedStart(), tag.capturedEnd()};
    }
    return {html.size(), html.size()};
}

} // namespace

QString ManualPageChrome::strip(const QString &html)
{
    static const QRegularExpression openingTag(QStringLiteral(R"(<([a-zA-Z][a-zA-Z0-9]*)(\s[^>]*)?>)"));
    QString out = html;
    qsizetype at = 0;
    while (true) {
        const QRegularExpressionMatch tag = openingTag.match(out, at);
        if (!tag.hasMatch())
            break;
        const Treatment treatment = treatmentOf(tag.captured(2));
        if (treatment == Treatment::keep || tag.captured(0).endsWith(QStringLiteral("/>"))) {
            at = tag.capturedEnd();
            continue;
        }
        const auto [closeStart, closeEnd] = closingTag(out, tag.captured(1), tag.capturedEnd());
        if (treatment == Treatment::remove) {
            // Without a close tag closeEnd is the size of the text, so everything after the
            // opening tag goes too.
            out.remove(tag.capturedStart(), closeEnd - tag.capturedStart());
            at = tag.capturedStart();
        } else {
            // The element's content stays where it was; scanning goes on inside it.
            out.remove(closeStart, closeEnd - closeStart);
            // The close tag had to go first: removing the opening tag earlier would shift
            // closeStart.
            out.remove(tag.capturedStart(), tag.capturedLength());
            at = tag.capturedStart();
        }
    }
    return out;
}
