#pragma once

// The MusicXML writer's lines: an indent of spaces, the text, and one line feed.

#include <QtCore/QString>

namespace MusicXMLLines {

inline QString line(int indent, const QString &text)
{
    return QString(indent, u' ') + text + u'\n';
}

} // namespace MusicXMLLines
