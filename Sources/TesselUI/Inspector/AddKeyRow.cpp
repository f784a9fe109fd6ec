/*
 * Lets the user add a key and value, either typed into two fields or picked from a suggestion
 * menu. Typed input goes through add(), which takes the texts, empties the fields and calls the
 * callback from a zero timer; menu picks call their callback at once and empty the fields
 * afterwards. Separately, resizes and layout requests lead to arrange(), which places the fields
 * side by side or one above the other. The callbacks come from setInputs() and may be empty.
 */
#include "Inspector/AddKeyRow.h"

#include "Controls/TesselSymbolButton.h"
#include "Controls/TesselTooltips.h"
#include "Inspector/InspectorKeySuggestionMenu.h"
#include "Text/TesselFont.h"
#include "Values/InspectorBlanks.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>

#include <algorithm>

AddKeyRow::AddKeyRow(QWidget *parent)
    : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(8, 4, 8, 4);
    m_grid->setSpacing(6);
    // Columns 1 and 2 stretch equally, so the fields share the room side by side, and a stacked
    // field spanning both gets all of it.
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnStretch(2, 1);
    m_menu = new InspectorKeySuggestionMenu(this);
    m_menu->hide();
    m_grid->addWidget(m_menu, 0, 0);
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("newKeyField"));
    m_key->setPlaceholderText(QStringLiteral("new key"));
    m_key->setAccessibleName(m_key->placeholderText());
    applyTesselFont(m_key, TesselFontRole::label, QFont::Normal);
    m_key->setFrame(false);
    m_grid->addWidget(m_key, 0, 1);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("newValueField"));
    m_value->setPlaceholderText(QStringLiteral("value"));
    m_value->setAccessibleName(m_value->placeholderText());
    applyTesselFont(m_value, TesselFontRole::value);
    m_value->setFrame(false);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_grid->addWidget(m_value, 0, 2);
    m_add = new TesselSymbolButton(QStringLiteral("plus.circle.fill"), this);
    m_add->setObjectName(QStringLiteral("addKeyButton"));
    m_add->setAccessibleName(QStringLiteral("Add this parameter"));
    tesselTooltip(m_add, QStringLiteral("Add this parameter"));
    m_grid->addWidget(m_add, 0, 3);
    // Only the key decides whether the button is enabled; an empty value can be added.
    connect(m_key, &QLineEdit::textChanged, this, [this] { updateButton(); });
    connect(m_key, &QLineEdit::returnPressed, this, [this] { add(); });
    connect(m_value, &QLineEdit::returnPressed, this, [this] { add(); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { add(); });
    updateButton();
}

void AddKeyRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool AddKeyRow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The fields' fonts follow the window's text size, and the menu comes and goes.
    if (event->type() == QEvent::LayoutRequest)
        arrange();
    return handled;
}

void AddKeyRow::arrange()
{
    // QLineEdit keeps two pixels of its own on each side of its text.
    const auto needed = [](const QLineEdit &field) {
        return QFontMetrics(field.font()).horizontalAdvance(field.placeholderText()) + 4;
    };
    const QMargins margins = m_grid->contentsMargins();
    // isVisibleTo() tells whether the menu would show along with this row, so the measure is also
    // right before the row itself is on screen.
    const int menu = m_menu->isVisibleTo(this) ? m_menu->sizeHint().width() + m_grid->horizontalSpacing() : 0;
    // Side by side the two fields share their room evenly: each needs the wider placeholder's room.
    const int side = margins.left() + margins.right() + menu + 2 * m_grid->horizontalSpacing()
        + m_add->sizeHint().width() + 2 * std::max(needed(*m_key), needed(*m_value));
    // Without the menu, a button 16 wide and placeholders needing 50 and 36 give 16 + 12 + 16 + 2
    // * 50 = 144: the fields stack at a width of 143 and stand side by side at 144.
    const bool stacked = width() < side;
    // Moving the fields makes the layout post another request, which comes back here through
    // event(); leaving when nothing changed ends that circle.
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    // This takes the fields out of the grid only. They remain children of the row and keep their
    // text.
    m_grid->removeWidget(m_key);
    m_grid->removeWidget(m_value);
    if (stacked) {
        m_grid->addWidget(m_key, 0, 1, 1, 2);
        m_grid->addWidget(m_value, 1, 1, 1, 2);
    } else {
        m_grid->addWidget(m_key, 0, 1);
        m_grid->addWidget(m_value, 0, 2);
    }
}

void AddKeyRow::setInputs(AddCall onAdd, AddAllCall onAddAll, QList<InspectorKeySuggestionGroup> groups)
{
    m_onAdd = std::move(onAdd);
    m_onAddAll = std::move(onAddAll);
    // This has to come before the groups are moved into the menu, since the list cannot be relied
    // on afterwards.
    m_menu->setVisible(!groups.isEmpty());
    m_menu->setInputs(
        std::move(groups), QStringLiteral("Add one of the parameters Tessel itself uses"),
        [this](const InspectorKeySuggestion &suggestion) {
            // The callback is read from the member at the time of the pick, so it is the one set
            // last.
            if (m_onAdd)
                m_onAdd(suggestion.key, suggestion.value);
            clearFields();
        },
        [this](const InspectorKeySuggestionGroup &group) {
            QList<std::pair<QString, QString>> pairs;
            for (const InspectorKeySuggestion &suggestion : group.suggestions)
                if (!suggestion.alreadyPresent)
                    pairs.append({suggestion.key, suggestion.value});
            // Suggestions already present were left out above, so the list can be empty; the call
            // goes out all the same.
            if (m_onAddAll)
                m_onAddAll(pairs, group.name);
            clearFields();
        });
}

void AddKeyRow::updateButton()
{
    // Trims as add() does, so the button is enabled exactly when add() would accept the key.
    m_add->setEnabled(!InspectorBlanks::trimmed(m_key->text()).isEmpty());
}

void AddKeyRow::clearFields()
{
    // Clearing a filled key field emits textChanged, which disables the button again.
    m_key->clear();
    m_value->clear();
}

void AddKeyRow::add()
{
    const QString key = InspectorBlanks::trimmed(m_key->text());
    // Return in either field comes here without passing the button, so its disabled state does not
    // stand in for this check.
    if (key.isEmpty())
        return;
    // Both texts are taken before clearFields() empties the fields.
    const QString value = m_value->text();
    m_key->clearFocus();
    m_value->clearFocus();
    clearFields();
    // One turn later: the fields are empty and unfocused before the document answers.
    QTimer::singleShot(0, [onAdd = m_onAdd, key, value] {
        // The lambda holds its own copies and the timer has no context object, so the addition
        // goes out even when setInputs() replaces the callback or the row is deleted first.
        if (onAdd)
            onAdd(key, value);
    });
}
