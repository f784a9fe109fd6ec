/*
 * Builds a function's whole page once, in the constructor, by adding blocks from top to bottom to
 * one scrolling column. The helpers share one pattern: block() adds a heading and returns the
 * layout under it, and itemList() fills that with bulletRow() rows. Sections without data are left
 * out, apart from See Also. See Also lines are matched against the function library, and a click
 * on a match is handed to the caller's callback, which decides how the next page is shown.
 */
#include "TesselApp/Help/Views/FunctionReferenceDetailView.h"

#include "TesselApp/Help/FunctionReferenceLibrary.h"
#include "TesselApp/Help/HelpSearch.h"
#include "TesselApp/Help/Views/HelpPageParts.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int sideBySideWidth = 360;

// A null content leaves just the bullet, so the caller can append its own widgets after it, as the
// See Also links do.
QHBoxLayout *bulletRow(QWidget *content)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    QLabel *bullet = HelpPageParts::secondary(QStringLiteral("\u2022"));
    bullet->setTextFormat(Qt::PlainText);
    row->addWidget(bullet, 0, Qt::AlignTop);
    if (content != nullptr)
        row->addWidget(content, 1, Qt::AlignTop);
    return row;
}

QVBoxLayout *block(QVBoxLayout *column, const QString &heading)
{
    auto *part = new QVBoxLayout;
    part->setSpacing(6);
    part->addWidget(HelpPageParts::headline(heading));
    column->addLayout(part);
    return part;
}

void itemList(QVBoxLayout *column, const QString &heading, const QList<QString> &items)
{
    // Returning before block() keeps an empty section from showing a bare heading.
    if (items.isEmpty())
        return;
    QVBoxLayout *part = block(column, heading);
    for (const QString &item : items)
        part->addLayout(bulletRow(HelpPageParts::markdown(item)));
}

/// The picture at most `width` wide, or the placeholder naming the file.
QWidget *exampleImage(const FunctionReferenceExampleImage &image, int width)
{
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("exampleImage"));
    picture->setProperty("filename", image.filename);
    QImageReader reader(FunctionReferenceLibrary::exampleImagePath(image.filename));
    // An empty path skips the read; a missing or undecodable file also gives a null image, so both
    // end at the placeholder.
    const QImage loaded = reader.fileName().isEmpty() ? QImage() : reader.read();
    if (!loaded.isNull()) {
        // Pictures are shrunk, never enlarged: at width 360 a 720 by 400 image becomes 360 by 200,
        // and a 300-wide one stays as it is.
        picture->setPixmap(QPixmap::fromImage(
            loaded.width() > width ? loaded.scaledToWidth(width, Qt::SmoothTransformation) : loaded));
        return picture;
    }
    QPixmap placeholder(220, 140);
    placeholder.fill(Qt::transparent);
    QPainter painter(&placeholder);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tertiary = picture->palette().color(QPalette::PlaceholderText);
    painter.setPen(QPen(tertiary, 1));
    // With a 1-wide pen centred on the path, the half-pixel inset makes the outline cover 0 to 220
    // by 0 to 140, so no edge is cut off.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 219, 139), 4, 4);
    painter.drawText(QRect(0, 0, 220, 140), Qt::AlignCenter, QStringLiteral("\u25a8\n") + image.filename);
    // The painter must finish before the pixmap is handed to the label.
    painter.end();
    picture->setPixmap(placeholder);
    picture->setProperty("placeholder", true);
    return picture;
}

} // namespace

FunctionReferenceDetailView::FunctionReferenceDetailView(const FunctionReferenceEntry &entry,
    std::function<void(const QString &)> onSelectFunction, bool stacksExamples, QWidget *parent)
    : QScrollArea(parent)
    , m_entry(entry)
{
    setObjectName(QStringLiteral("functionReferenceDetail"));
    QVBoxLayout *column = HelpPageParts::scrollingColumn(this);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(HelpPageParts::title(entry.id));
    if (!entry.category.isEmpty()) {
        QLabel *category = HelpPageParts::secondary(entry.category);
        category->setTextFormat(Qt::PlainText);
        heading->addWidget(category);
    }
    column->addLayout(heading);

    itemList(column, QStringLiteral("At a Glance"), entry.factLines);
    // A blank line separates paragraphs, while a single line break stays inside one; an empty
    // summary gives no paragraphs and so no heading.
    const QStringList paragraphs = entry.summary.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    if (!paragraphs.isEmpty()) {
        QVBoxLayout *part = block(column, QStringLiteral("What It Does"));
        for (const QString &paragraph : paragraphs)
            part->addWidget(HelpPageParts::markdown(paragraph));
    }
    itemList(column, QStringLiteral("Inputs"), entry.inputLines);
    itemList(column, QStringLiteral("Parameters"), entry.parameterLines);

    QVBoxLayout *seeAlso = block(column, QStringLiteral("See Also"));
    if (entry.seeAlsoLines.isEmpty())
        seeAlso->addWidget(HelpPageParts::secondary(QStringLiteral("None yet.")));
    for (const QString &item : entry.seeAlsoLines) {
        const std::optional<HelpSearch::SeeAlsoBullet> link
            = HelpSearch::seeAlsoLink(item, FunctionReferenceLibrary::byID());
        if (!link) {
            seeAlso->addLayout(bulletRow(HelpPageParts::markdown(item)));
            continue;
        }
        auto *button = new QPushButton(link->name);
        button->setObjectName(QStringLiteral("seeAlsoLink"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"));
        // The name and the callback are captured by value, because link lives for one pass of the
        // loop while the button outlives the constructor.
        connect(button, &QPushButton::clicked, this, [onSelectFunction, name = link->name] {
            if (onSelectFunction)
                onSelectFunction(name);
        });
        QHBoxLayout *row = bulletRow(nullptr);
        row->addWidget(button, 0, Qt::AlignVCenter);
        // The row's spacing of 6 would also part the name from the text after it, so it is set to
        // 0 and the 6 is put back just after the bullet, at index 1.
        row->setSpacing(0);
        row->insertSpacing(1, 6);
        if (!link->rest.isEmpty()) {
            // The rest begins with the space after the name, which the label's Markdown drops.
            QLabel *rest = HelpPageParts::markdown(link->rest.trimmed());
            rest->setObjectName(QStringLiteral("seeAlsoRest"));
            row->addSpacing(QFontMetrics(rest->font()).horizontalAdvance(u' '));
            row->addWidget(rest, 1, Qt::AlignVCenter);
        } else
            row->addStretch(1);
        seeAlso->addLayout(row);
    }

    if (!entry.exampleImages.isEmpty()) {
        QVBoxLayout *part = block(column, QStringLiteral("Example"));
        const bool stacked = stacksExamples || entry.stacksExamples;
        QBoxLayout *pictures = stacked ? static_cast<QBoxLayout *>(new QVBoxLayout) : new QHBoxLayout;
        pictures->setSpacing(stacked ? 12 : 28);
        pictures->setAlignment(stacked ? Qt::AlignLeft : (Qt::AlignLeft | Qt::AlignTop));
        // Stacked pictures fit the viewport as measured now, less 40: 380 gives 340, while 200
        // gives the floor of 220. Later resizing doesn't rescale them.
        const int width = stacked ? std::max(220, viewport()->width() - 40) : sideBySideWidth;
        for (const FunctionReferenceExampleImage &image : entry.exampleImages) {
            auto *picture = new QVBoxLayout;
            picture->setSpacing(4);
            picture->addWidget(exampleImage(image, width));
            if (!image.label.isEmpty()) {
                QLabel *label = HelpPageParts::secondary(image.label);
                label->setTextFormat(Qt::PlainText);
                picture->addWidget(label);
            }
            pictures->addLayout(picture);
        }
        part->addLayout(pictures);
    }
    // Takes up the spare height, so a short page stays at the top.
    column->addStretch(1);
}
