/*
 * Builds the common frame of a sheet from top to bottom. The constructor lays out a vertical
 * column with the headline row, the caption and an empty grid, which the add methods then fill.
 * Widgets join the column in call order, so addButtons() belongs last. The static helpers return
 * widgets without a parent; putting them in one of the sheet's layouts gives them an owner.
 */
#include "TesselApp/Playback/Views/OptionsSheet.h"

#include <Controls/TesselKitColours.h>
#include <Text/TesselFont.h>

#include <QtGui/QDoubleValidator>
#include <QtGui/QIntValidator>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

OptionsSheet::OptionsSheet(QWidget *parent, int width, const QString &headline, const QString &caption)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // Ties the dialog to its layout's size hint, so it grows and shrinks as content below changes
    // and can't be resized by hand.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto *title = new QLabel(headline);
    title->setObjectName(QStringLiteral("headline"));
    title->setFont(tesselFont(TesselFontRole::title, 0, QFont::Bold));
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->addWidget(title);
    m_header->addStretch(1);
    column->addLayout(m_header);
    QLabel *captionLabel = secondaryLabel(caption);
    captionLabel->setObjectName(QStringLiteral("caption"));
    captionLabel->setFont(tesselFont(TesselFontRole::detail));
    captionLabel->setWordWrap(true);
    // The 40 is the column's left and right margins of 20 each: a sheet 360 wide gets a caption
    // 320 wide. A wrapped label needs the fixed width to settle its height.
    captionLabel->setFixedWidth(width - 40);
    column->addWidget(captionLabel);
    m_grid = new QGridLayout;
    m_grid->setSpacing(10);
    column->addLayout(m_grid);
}

void OptionsSheet::addToHeader(QWidget *widget)
{
    m_header->addWidget(widget, 0, Qt::AlignVCenter);
}

QLabel *OptionsSheet::addRow(const QString &label, QWidget *control)
{
    // An empty QGridLayout already reports one row, so the first control lands in row 1 and row 0
    // stays empty.
    const int at = m_grid->rowCount();
    auto *caption = new QLabel(label);
    // A grid has no label-for-field that assistive tools read, so the control is named after its row.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    m_grid->addWidget(caption, at, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_grid->addWidget(control, at, 1, Qt::AlignLeft | Qt::AlignVCenter);
    return caption;
}

void OptionsSheet::addToColumn(QWidget *widget)
{
    // The cast relies on the constructor having installed a QVBoxLayout as the dialog's own
    // layout.
    static_cast<QVBoxLayout *>(layout())->addWidget(widget);
}

// Only Cancel is connected here. The caller connects the returned button and decides whether its
// click accepts the sheet.
QPushButton *OptionsSheet::addButtons(const QString &defaultTitle)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Cancel would then take
    // over Return whenever it had the focus.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_default = new QPushButton(defaultTitle);
    m_default->setObjectName(QStringLiteral("defaultButton"));
    m_default->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_default);
    static_cast<QVBoxLayout *>(layout())->addLayout(buttons);
    return m_default;
}

QLineEdit *OptionsSheet::numberField(bool decimal, const QString &text, std::function<void(double)> apply)
{
    auto *field = new QLineEdit(text);
    field->setFixedWidth(50);
    field->setAlignment(Qt::AlignRight);
    QValidator *validator = decimal ? static_cast<QValidator *>(new QDoubleValidator(field))
                                    : static_cast<QValidator *>(new QIntValidator(field));
    // The validator and the parsing below must use the same locale, or text that one takes could
    // be refused by the other. With the C locale the decimal sign is a point.
    validator->setLocale(QLocale::c());
    field->setValidator(validator);
    // Connected after the field got its first text, so `apply` isn't called for that one, but a
    // later setText() does reach it. Whatever `apply` captures must live as long as the field.
    connect(field, &QLineEdit::textChanged, field, [field, decimal, apply = std::move(apply)](const QString &typed) {
        bool ok = false;
        const double value = decimal ? QLocale::c().toDouble(typed, &ok) : double(QLocale::c().toInt(typed, &ok));
        // An emptied field or a lone minus sign fails to parse, so `apply` isn't called and the
        // caller keeps its last value.
        if (ok && field->hasAcceptableInput())
            apply(value);
    });
    return field;
}

QLabel *OptionsSheet::secondaryLabel(const QString &text)
{
    auto *label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TesselKitColours::secondary(palette));
    label->setPalette(palette);
    return label;
}

QWidget *OptionsSheet::row(std::initializer_list<QWidget *> widgets)
{
    auto *holder = new QWidget;
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    for (QWidget *widget : widgets)
        line->addWidget(widget);
    return holder;
}
