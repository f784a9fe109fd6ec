#pragma once

#include <QtCore/QList>
#include <QtWidgets/QLayout>

#include <limits>

/// Lays its widgets left to right in rows, starting a new row when the next one does not fit, like
/// words in a paragraph. A separator (a widget with the property "tesselFlowSeparator" set, or one
/// added with `addSeparator`) that would begin or end a row is hidden instead of drawn.
class TesselFlowLayout : public QLayout
{
    Q_OBJECT

public:
    static constexpr const char *separatorProperty = "tesselFlowSeparator";
    /// Where hidden separators go, from the layout's origin.
    static constexpr int hiddenOffset = -100000;

    struct Item
    {
        double width = 0;
        double height = 0;
        bool isSeparator = false;
    };

    struct Placed
    {
        qsizetype index = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Placed &, const Placed &) = default;
    };

    struct Row
    {
        QList<Placed> items;
        double width = 0;
        double height = 0;
        friend bool operator==(const Row &, const Row &) = default;
    };

    struct Arrangement
    {
        QList<Row> rows;
        QList<qsizetype> hiddenSeparators;
    };

    /// The rows of `items` (at their ideal sizes) in `width`; an infinite width gives one row.
    static Arrangement arrange(const QList<Item> &items, double width, double horizontalSpacing);
    /// The height of the rows: their heights plus the spacing between them.
    static double height(const Arrangement &arrangement, double verticalSpacing);
    /// The widest row's width.
    static double widestRow(const Arrangement &arrangement);

    TesselFlowLayout(double horizontalSpacing, double verticalSpacing, QWidget *parent = nullptr);
    ~TesselFlowLayout() override;

    /// A thin vertical divider, marked as a separator.
    QWidget *addSeparator();

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    /// The size without a proposed width: everything in one row.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<Item> measured() const;

    double m_horizontalSpacing;
    double m_verticalSpacing;
    QList<QLayoutItem *> m_items;
};
