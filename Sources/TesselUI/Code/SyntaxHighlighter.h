#pragma once

#include "Values/SyntaxLanguage.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtGui/QTextLayout>

/// Colours source text. Pure: the rules are compiled once per process and shared, so it runs on
/// any thread.
namespace SyntaxHighlighter {

enum class Token { Comment, String, Keyword, Builtin, Variable, Number };
enum class Face { Keep, Bold, Italic };

/// One coloured match, in UTF-16 offsets of the text. Spans apply in order: a later span's colour
/// covers an earlier one's, and a span that keeps the face leaves the face below it.
struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    Token token = Token::Comment;
    Face face = Face::Keep;

    friend bool operator==(const Span &, const Span &) = default;
};

/// The spans of `text`; none for plain text or an empty one.
QList<Span> highlight(const QString &text, SyntaxLanguage language);

/// The colour of a token class in the dark look; comments take the palette's secondary text colour.
QColor colour(Token token, const QPalette &palette);
/// The colour of uncoloured text.
QColor labelColour(const QPalette &palette);

/// The spans as formats of each line-feed-separated block of `text`, relative to the block's start:
/// the label colour everywhere coloured text differs from it, with the base font's italic or bold face.
QList<QList<QTextLayout::FormatRange>> blockFormats(
    const QString &text, const QList<Span> &spans, const QFont &baseFont, const QPalette &palette);

} // namespace SyntaxHighlighter
