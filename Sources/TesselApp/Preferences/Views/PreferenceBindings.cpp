/*
 * Builds settings controls and keeps each in step with one preference through a getter, a setter
 * and a key. An edit by the user goes out through the setter; a change in the preferences comes in
 * through `changed`, which runs the closures that `follow` filed under that key, and these read
 * the getter again. Text fields take the incoming text through `showText`, which parks it in
 * `m_pendingTexts` while the field is hidden, until `eventFilter` sees it shown. The filed
 * closures hold plain pointers to their controls and are not taken out again, so the bindings must
 * go when the controls do.
 */
#include "TesselApp/Preferences/Views/PreferenceBindings.h"

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Preferences/Views/SettingsRules.h"
#include "TesselApp/Shell/ColorPanelBridge.h"

#include <Controls/SegmentButton.h>
#include <Controls/TesselStepper.h>
#include <Controls/TextFittingLineEdit.h>

#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QRegularExpressionValidator>
#include <QtGui/QValidator>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <cmath>
#include <memory>

namespace {

QLineEdit *numberEdit(int width)
{
    auto *field = new QLineEdit;
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFixedWidth(width);
    return field;
}

TesselColour fromQColor(const QColor &colour, bool opacity)
{
    const QColor rgb = colour.toRgb();
    return TesselColour{rgb.redF(), rgb.greenF(), rgb.blueF(), opacity ? double(rgb.alphaF()) : 1.0};
}

void paintSwatch(QToolButton *well, const TesselColour &colour)
{
    const QColor shown = colour.toQColor();
    well->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid palette(mid); "
                                       "border-radius: 3px; }")
                            .arg(shown.name(QColor::HexArgb)));
    well->setProperty("swatch", shown);
}

/// Whether the number field's validator would take `text` as it is: then it need not run again
/// when the binding shows it.
bool plainDecimal(const QString &text)
{
    // Refuses the `e` and `+` of "1e+15" as well as "inf" and "nan", so those still pass through
    // the validator; "-12.5" is taken.
    for (const QChar c : text) {
        if (!c.isDigit() && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

} // namespace

PreferenceBindings::PreferenceBindings(TesselPreferences &prefs, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
{
    connect(&prefs, &TesselPreferences::preferenceChanged, this, &PreferenceBindings::changed);
}

void PreferenceBindings::follow(const QStringList &keys, std::function<void()> refresh)
{
    // Runs before it is filed, so a new control shows its value at once. The closure is copied
    // under each key: a change of two of its keys runs it twice.
    refresh();
    for (const QString &key : keys)
        m_followers[key].push_back(refresh);
}

void PreferenceBindings::refresh(const QString &key)
{
    changed(key);
}

bool PreferenceBindings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (const auto pending = m_pendingTexts.find(watched); pending != m_pendingTexts.end()) {
            const QString text = pending.value();
            m_pendingTexts.erase(pending);
            if (auto *field = qobject_cast<QLineEdit *>(watched); field && field->text() != text)
                field->setText(text);
        }
    }
    return QObject::eventFilter(watched, event);
}

void PreferenceBindings::watch(QLineEdit *field)
{
    field->installEventFilter(this);
    // Only the address is used here, as the field is already being torn down. Without the removal,
    // a later field at the same address could take over a dead one's text.
    connect(field, &QObject::destroyed, this, [this, field] { m_pendingTexts.remove(field); });
}

void PreferenceBindings::showText(QLineEdit *field, const QString &text, bool validated)
{
    // Laying the text out is most of what a change costs; a field out of sight (the settings
    // content outlives its closed window) takes its text when it is shown again.
    if (!field->isVisible()) {
        // A parked text is replaced even by the text the field already holds: with 5 on display
        // and 6 parked, a change back to 5 must overwrite the 6, or showing the field would bring
        // it up.
        if (const auto pending = m_pendingTexts.find(field); pending != m_pendingTexts.end())
            pending.value() = text;
        else if (field->text() != text)
            m_pendingTexts.insert(field, text);
        return;
    }
    m_pendingTexts.remove(field);
    if (field->text() == text)
        return;
    const QValidator *validator = field->validator();
    // The line edit does not own its validator, so taking it off does not delete it and it can go
    // back on after the text is in.
    if (validated && validator)
        field->setValidator(nullptr);
    field->setText(text);
    if (validated && validator)
        field->setValidator(validator);
}

void PreferenceBindings::changed(const QString &key)
{
    const auto found = m_followers.find(key);
    if (found == m_followers.end())
        return;
    // By index: a follower may add followers of its own key, which run from the next change on.
    const size_t count = found->size();
    // Looked up again each time, since a follower that files one under a new key can make the hash
    // grow, and `found` would no longer be valid.
    for (size_t index = 0; index < count; ++index)
        (*m_followers.find(key))[index]();
}

QCheckBox *PreferenceBindings::toggle(const QString &key, std::function<bool()> get, std::function<void(bool)> set)
{
    auto *box = new QCheckBox;
    connect(box, &QCheckBox::toggled, this, [set](bool on) { set(on); });
    follow({key}, [box, get] {
        // `setChecked` emits `toggled`, which would store the value just read; blocked, a refresh
        // only displays.
        const QSignalBlocker quiet(box);
        box->setChecked(get());
    });
    return box;
}

QLineEdit *PreferenceBindings::textField(const QString &key, std::function<QString()> get,
    std::function<void(const QString &)> set, const QString &placeholder, int width)
{
    // A field of no set width shows its whole text.
    QLineEdit *field = width > 0 ? new QLineEdit : new TextFittingLineEdit(160);
    field->setPlaceholderText(placeholder);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (width > 0)
        field->setFixedWidth(width);
    // Shared by both closures, which outlive this call. It is true while `set` runs, so a change
    // signalled from inside that call leaves the cursor and the typed text as they are.
    auto typing = std::make_shared<bool>(false);
    connect(field, &QLineEdit::textEdited, this, [set, typing](const QString &text) {
        *typing = true;
        set(text);
        *typing = false;
    });
    // Set before `follow`, whose first refresh then finds the text equal and parks nothing for the
    // still hidden field.
    field->setText(get());
    watch(field);
    follow({key}, [this, field, get, typing] {
        if (!*typing)
            showText(field, get(), false);
    });
    return field;
}

QLineEdit *PreferenceBindings::doubleField(
    const QString &key, std::function<double()> get, std::function<void(double)> set, int width)
{
    QLineEdit *field = numberEdit(width);
    auto *validator = new QDoubleValidator(field);
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    field->setValidator(validator);
    connect(field, &QLineEdit::editingFinished, this, [field, set] {
        bool ok = false;
        const double value = QLocale::c().toDouble(field->text().trimmed(), &ok);
        if (ok && std::isfinite(value))
            set(value);
    });
    field->setText(numberText(get()));
    watch(field);
    follow({key}, [this, field, get] {
        const QString text = numberText(get());
        showText(field, text, plainDecimal(text));
    });
    return field;
}

QLineEdit *PreferenceBindings::integerField(
    const QString &key, std::function<qint64()> get, std::function<void(qint64)> set, int width)
{
    QLineEdit *field = numberEdit(width);
    // Eighteen digits stay below the `qint64` limit of about 9.2e18, so a number that passes can
    // be stored. An empty text or a lone sign also matches; `readInteger` turns these down.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]{0,18}")), field));
    connect(field, &QLineEdit::editingFinished, this, [field, set] {
        if (const std::optional<qint64> value = SettingsRules::readInteger(field->text().trimmed()))
            set(*value);
    });
    field->setText(QString::number(get()));
    watch(field);
    follow({key}, [this, field, get] {
        const QString text = QString::number(get());
        showText(field, text, plainDecimal(text) && text.size() <= 18);
    });
    return field;
}

TesselSmallMenu *PreferenceBindings::menu(const QString &key, std::function<Options()> options,
    std::function<QString()> selection, std::function<void(const QString &)> choose)
{
    auto *menu = new TesselSmallMenu;
    menu->setOnSelect([choose](const std::optional<QString> &id) {
        // An empty id is still a pick, as the system's default output device has one; only a
        // missing id is ignored.
        if (id)
            choose(*id);
    });
    // The options are asked for again at each run, so `refresh(key)` also brings in a changed list
    // while the stored value stays the same.
    follow({key}, [menu, options, selection] {
        menu->setInputs(options(), selection(), QStringLiteral("—"), std::nullopt, TesselSmallMenuSize::action);
    });
    return menu;
}

QWidget *PreferenceBindings::stepper(
    const QString &key, std::function<qint64()> get, std::function<void(qint64)> set, qint64 minimum, qint64 maximum)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *value = new QLabel(box);
    value->setObjectName(QStringLiteral("stepperValue"));
    QFont font = value->font();
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    value->setFont(font);
    auto *arrows = new TesselStepper(box);
    arrows->setOnStep([set](std::int64_t stepped) { set(stepped); });
    layout->addWidget(value);
    layout->addWidget(arrows);
    follow({key}, [value, arrows, get, minimum, maximum] {
        const qint64 current = get();
        value->setText(QString::asprintf("%lld", static_cast<long long>(current)));
        arrows->setInputs(current, minimum, maximum);
    });
    return box;
}

QWidget *PreferenceBindings::segmented(const QString &key, const Segments &segments, std::function<QString()> get,
    std::function<void(const QString &)> set, int width)
{
    auto *box = new QWidget;
    // The width asked for, or what the segments' titles need where that is more.
    box->setMinimumWidth(width);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *group = new QButtonGroup(box);
    for (qsizetype index = 0; index < segments.size(); ++index) {
        auto *button = new SegmentButton(segments[index].first, box);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button, int(index));
        layout->addWidget(button);
    }
    // The button's id is its index in `segments`. `idClicked` comes from clicks, not from
    // `setChecked`, so the refresh below needs no blocker.
    connect(
        group, &QButtonGroup::idClicked, this, [segments, set](int index) { set(segments[qsizetype(index)].second); });
    follow({key}, [group, segments, get] {
        const QString stored = get();
        // An exclusive group will not let its checked button be unchecked, so a stored value
        // matching no segment would leave the old one lit.
        group->setExclusive(false);
        for (qsizetype index = 0; index < segments.size(); ++index)
            group->button(int(index))->setChecked(segments[index].second == stored);
        group->setExclusive(true);
    });
    return box;
}

QWidget *PreferenceBindings::colourWell(
    const QString &key, std::function<TesselColour()> get, std::function<void(const TesselColour &)> set, bool opacity)
{
    auto *well = new QToolButton;
    well->setObjectName(QStringLiteral("colourWell"));
    well->setFixedSize(44, 22);
    well->setProperty("withOpacity", opacity);
    connect(well, &QToolButton::clicked, this, [well, get, set, opacity] {
        ColorPanelBridge *panel = ColorPanelBridge::shared();
        if (!panel)
            return;
        // The panel may report a colour after the pane has been replaced; the pointer is null by
        // then and the colour is dropped.
        const QPointer<QToolButton> alive(well);
        panel->open(
            get().toQColor(),
            [alive, set, opacity](const QColor &colour) {
                if (alive)
                    set(fromQColor(colour, opacity));
            },
            [] {});
    });
    follow({key}, [well, get] { paintSwatch(well, get()); });
    return well;
}

QWidget *PreferenceBindings::withUnit(QWidget *field, const QString &unit, int spacing, bool secondary)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(field);
    auto *label = new QLabel(unit, box);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
    return box;
}

QString PreferenceBindings::numberText(double value)
{
    // The bound keeps the cast in range; 48.0 gives "48" here.
    if (std::isfinite(value) && std::abs(value) < 1e15 && value == std::floor(value))
        return QString::number(static_cast<long long>(value));
    // Fifteen digits hide binary rounding: 0.1 + 0.2 gives "0.3". From 1e15 up, and for fractions
    // below 0.0001, the exponent form appears, as in "1e+15".
    return QString::number(value, 'g', 15);
}
