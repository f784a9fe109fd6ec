/*
 * Builds a small panel with a heading, a close button, two menus and a number, and fills it from
 * the document on request. refresh() stores the group and reads everything again through
 * CsoundClassPicker; a choice in a menu goes back through the same helper with that stored group.
 * The widgets therefore hold no state of their own beyond the group, and refresh() has to run
 * before a choice can apply to the right one.
 */
#include "TesselApp/MainWindow/Views/CsoundInstrumentClassPickerRow.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/MainWindow/CsoundClassPicker.h"

#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>
#include <Text/TesselFont.h>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// The id is the raw value in decimal, the form in which refresh() names the current choice. A
// missing name falls back to the number: with names "A" and "B" and a count of 3, the options are
// 0 "A", 1 "B" and 2 "2".
QList<TesselSmallMenuOption> options(const QStringList &names, int count)
{
    QList<TesselSmallMenuOption> made;
    for (int raw = 0; raw < count; ++raw)
        made.append({QString::number(raw), names.value(raw, QString::number(raw))});
    return made;
}

// The colour is a palette role rather than a fixed colour, so the label follows a change of
// palette.
QLabel *secondaryLabel(const QString &text, TesselFontRole role, std::optional<QFont::Weight> weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    applyTesselFont(label, role, weight);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// Lays out the widgets and connects them, but leaves the heading, menus and number empty until
// refresh().
CsoundInstrumentClassPickerRow::CsoundInstrumentClassPickerRow(TesselDocument &document, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
{
    setObjectName(QStringLiteral("csoundClassPicker"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 4, 0, 4);
    stack->setSpacing(2);
    // Gives each row the same inset, 8 + 4 = 12 at the sides and 4 above and below, so the heading
    // lines up with the rows under it.
    const auto line = [stack](QLayout *content) {
        content->setContentsMargins(8 + 4, 4, 8 + 4, 4);
        stack->addLayout(content);
    };

    auto *head = new QHBoxLayout;
    m_header = secondaryLabel(QString(), TesselFontRole::label, std::nullopt, this);
    head->addWidget(m_header);
    head->addStretch(1);
    m_close = new TesselSymbolButton(QStringLiteral("xmark.circle.fill"), this);
    m_close->setTone(TesselSymbolButton::Tone::tertiary);
    m_close->setObjectName(QStringLiteral("hideCsoundClassPicker"));
    tesselTooltip(m_close, CsoundClassPicker::hideHelp);
    head->addWidget(m_close);
    line(head);

    // The stretch takes up the spare width, which keeps titles at the left and controls at the
    // right.
    const auto row = [&](const QString &title, QWidget *content) {
        auto *layout = new QHBoxLayout;
        layout->setSpacing(6);
        layout->addWidget(secondaryLabel(title, TesselFontRole::label, QFont::Normal, this));
        layout->addSpacing(8);
        layout->addStretch(1);
        layout->addWidget(content);
        line(layout);
    };
    m_class = new TesselSmallMenu(this);
    m_class->setObjectName(QStringLiteral("csoundClassMenu"));
    m_category = new TesselSmallMenu(this);
    m_category->setObjectName(QStringLiteral("csoundCategoryMenu"));
    m_number = secondaryLabel(QString(), TesselFontRole::value, std::nullopt, this);
    m_number->setObjectName(QStringLiteral("csoundInstrumentNumber"));
    row(QStringLiteral("Class"), m_class);
    row(QStringLiteral("Category"), m_category);
    row(QStringLiteral("csoundInstrument"), m_number);

    const QPointer<TesselDocument> weak(&document);
    // The button just changes the view state; hiding the row is left to whoever follows that
    // state.
    connect(m_close, &QAbstractButton::clicked, this, [weak] {
        if (weak)
            weak->viewState().setShowsCsoundClassPicker(false);
    });
    // m_group is read when the choice is made, so it is the group of the latest refresh(). A
    // selection without an id changes nothing.
    m_class->setOnSelect([this](const std::optional<QString> &id) {
        if (m_document && id)
            CsoundClassPicker::chooseClass(*m_document, m_group, *id);
    });
    m_category->setOnSelect([this](const std::optional<QString> &id) {
        if (m_document && id)
            CsoundClassPicker::chooseCategory(*m_document, m_group, *id);
    });
}

void CsoundInstrumentClassPickerRow::refresh(qint64 group)
{
    if (!m_document)
        return;
    TesselDocument &document = *m_document;
    // Stored for the menu callbacks, which get an option's id but no group.
    m_group = group;
    namespace Composition = CsoundInstrumentComposition;
    const CsoundClassPicker::Current current = CsoundClassPicker::current(document);
    m_header->setText(CsoundClassPicker::headerText(group));
    m_class->setInputs(options(CsoundClassPicker::classNames(document), Composition::classCount),
        QString::number(Composition::rawValue(current.shapeClass)), CsoundClassPicker::placeholder, std::nullopt,
        TesselSmallMenuSize::compact);
    m_category->setInputs(options(CsoundClassPicker::categoryNames(document), Composition::categoryCount),
        QString::number(Composition::rawValue(current.category)), CsoundClassPicker::placeholder, std::nullopt,
        TesselSmallMenuSize::compact);
    // Without a number the label is emptied, so that the one of an earlier target doesn't stay.
    m_number->setText(CsoundClassPicker::numberText(group, current).value_or(QString()));
}
