#pragma once

#include <QtGui/QFontMetricsF>
#include <QtWidgets/QStyledItemDelegate>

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
    /// How many name texts were drawn (benchmarks compare repaints against it).
    int nameTextsDrawn() const { return m_nameTextsDrawn; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

private:
    DocumentTreeView &m_view;
    mutable int m_nameTextsDrawn = 0;
};
