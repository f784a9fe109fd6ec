#pragma once

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QStaticText>
#include <QtWidgets/QStyledItemDelegate>

#include <optional>

class DocumentTreeView;

/// Draws a pool row (its own selected background, the disclosure triangle, the Type, Name and time
/// cells at the list's column spans) and takes presses on the disclosure triangle.
class PoolRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PoolRowDelegate(DocumentTreeView &view, QObject *parent = nullptr);

    /// What a time cell shows in the width: the whole text when it fits, else the text cut short in
    /// at least 24 pt, else nothing.
    static QString timeCellText(const QString &text, double width, const QFontMetricsF &metrics);
    /// The name cell's line: the name as shown and whether its marks follow it.
    struct NameLine
    {
        QString name;
        bool marks = true;
    };
    /// The name whole when it fits the width its marks leave, else elided at its end while it keeps a
    /// few letters, else name and count as one line elided at the cell's end, without marks.
    static NameLine nameLine(
        const QString &name, const QString &count, double nameWidth, double cellWidth, const QFontMetricsF &metrics);
    /// How many name texts were drawn (benchmarks compare repaints against it).
    int nameTextsDrawn() const { return m_nameTextsDrawn; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

private:
    /// The fonts of one font-size adjustment and what is measured of them, made once per adjustment.
    struct Fonts
    {
        int adjustment = 0;
        QFont name;
        QFont mark;
        QFont time;
        QFontMetricsF nameMetrics{QFont()};
        QFontMetricsF markMetrics{QFont()};
        QFontMetricsF timeMetrics{QFont()};
        /// Texts laid out once and drawn again on every repaint of their rows (kind labels, names,
        /// times); each table starts afresh when it grows past a few thousand entries.
        mutable QHash<QString, QStaticText> typeLabels;
        mutable QHash<QString, QStaticText> names;
        mutable QHash<QString, QStaticText> times;
    };
    const Fonts &fonts() const;

    DocumentTreeView &m_view;
    mutable std::optional<Fonts> m_fonts;
    mutable int m_nameTextsDrawn = 0;
};
