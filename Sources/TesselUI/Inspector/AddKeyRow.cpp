#include "Inspector/AddKeyRow.h"

#include "Controls/TesselSymbolButton.h"
#include "Controls/TesselTooltips.h"
#include "Inspector/InspectorKeySuggestionMenu.h"
#include "Text/TesselFont.h"
#include "Values/InspectorBlanks.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>

AddKeyRow::AddKeyRow(QWidget *parent)
    : QWidget(parent)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(6);
    m_menu = new InspectorKeySuggestionMenu(this);
    m_menu->hide();
    line->addWidget(m_menu);
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("newKeyField"));
    m_key->setPlaceholderText(QStringLiteral("new key"));
    m_key->setAccessibleName(m_key->placeholderText());
    m_key->setFont(tesselFont(TesselFontRole::label, 0, QFont::Normal));
    m_key->setFrame(false);
    line->addWidget(m_key, 1);
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("newValueField"));
    m_value->setPlaceholderText(QStringLiteral("value"));
    m_value->setAccessibleName(m_value->placeholderText());
    m_value->setFont(tesselFont(TesselFontRole::value));
    m_value->setFrame(false);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_value, 1);
    m_add = new TesselSymbolButton(QStringLiteral("plus.circle.fill"), this);
    m_add->setObjectName(QStringLiteral("addKeyButton"));
    m_add->setAccessibleName(QStringLiteral("Add this parameter"));
    tesselTooltip(m_add, QStringLiteral("Add this parameter"));
    line->addWidget(m_add);
    connect(m_key, &QLineEdit::textChanged, this, [this] { updateButton(); });
    connect(m_key, &QLineEdit::returnPressed, this, [this] { add(); });
    connect(m_value, &QLineEdit::returnPressed, this, [this] { add(); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { add(); });
    updateButton();
}

void AddKeyRow::setInputs(AddCall onAdd, AddAllCall onAddAll, QList<InspectorKeySuggestionGroup> groups)
{
    m_onAdd = std::move(onAdd);
    m_onAddAll = std::move(onAddAll);
    m_menu->setVisible(!groups.isEmpty());
    m_menu->setInputs(
        std::move(groups), QStringLiteral("Add one of the parameters Tessel itself uses"),
        [this](const InspectorKeySuggestion &suggestion) {
            if (m_onAdd)
                m_onAdd(suggestion.key, suggestion.value);
            clearFields();
        },
        [this](const InspectorKeySuggestionGroup &group) {
            QList<std::pair<QString, QString>> pairs;
            for (const InspectorKeySuggestion &suggestion : group.suggestions)
                if (!suggestion.alreadyPresent)
                    pairs.append({suggestion.key, suggestion.value});
            if (m_onAddAll)
                m_onAddAll(pairs, group.name);
            clearFields();
        });
}

void AddKeyRow::updateButton()
{
    m_add->setEnabled(!InspectorBlanks::trimmed(m_key->text()).isEmpty());
}

void AddKeyRow::clearFields()
{
    m_key->clear();
    m_value->clear();
}

void AddKeyRow::add()
{
    const QString key = InspectorBlanks::trimmed(m_key->text());
    if (key.isEmpty())
        return;
    const QString value = m_value->text();
    m_key->clearFocus();
    m_value->clearFocus();
    clearFields();
    // One turn later: the fields are empty and unfocused before the document answers.
    QTimer::singleShot(0, [onAdd = m_onAdd, key, value] {
        if (onAdd)
            onAdd(key, value);
    });
}
