#pragma once

#include <QtCore/QString>

/// The manual pages carry the web site's chrome (masthead, table of contents and its toggle,
/// footer) around a ".layout" element. The help shows a page without it: Qt's rich text has no
/// style sheet that could hide elements, so they are taken out of the HTML before it is parsed.
namespace ManualPageChrome {
/// `html` without the elements of the four chrome classes and with ".layout" elements unwrapped.
QString strip(const QString &html);
} // namespace ManualPageChrome
