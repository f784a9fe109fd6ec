#pragma once

#include <QtCore/QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

/// The pieces the help pages share: a scrolling column, headings, Markdown text and the empty state.
namespace HelpPageParts {
/// A scroll area over a column 16 apart with 20 of padding; answers the column's layout.
QVBoxLayout *scrollingColumn(QScrollArea *area);
QLabel *title(const QString &text);
QLabel *headline(const QString &text);
QLabel *markdown(const QString &text);
QLabel *secondary(const QString &text);
/// A centred title and description, as when there is nothing to show.
QWidget *emptyState(const QString &title, const QString &description, QWidget *parent = nullptr);
} // namespace HelpPageParts
