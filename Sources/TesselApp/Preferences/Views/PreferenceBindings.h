#pragma once

#include "TesselApp/Preferences/TesselColour.h"

#include <Controls/TesselSmallMenu.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class TesselPreferences;

/// The controls of one settings pane, each bound to one preference through a getter, a setter and
/// the preference's key. A control is refreshed only when its own key changes, and a text field
/// never by the change its own typing made, so typing is never interrupted; nothing is rebuilt.
class PreferenceBindings : public QObject
{
    Q_OBJECT

public:
    using Options = QList<TesselSmallMenuOption>;
    /// (title, stored value) of one segment.
    using Segments = QList<std::pair<QString, QString>>;

    PreferenceBindings(TesselPreferences &prefs, QObject *parent);

    TesselPreferences &prefs() const { return m_prefs; }

    /// Runs `refresh` now and after every change of one of `keys`.
    void follow(const QStringList &keys, std::function<void()> refresh);
    /// Runs what follows `key`, as a change of it would.
    void refresh(const QString &key);

    QCheckBox *toggle(const QString &key, std::function<bool()> get, std::function<void(bool)> set);
    /// Stores every keystroke.
    QLineEdit *textField(const QString &key, std::function<QString()> get, std::function<void(const QString &)> set,
        const QString &placeholder = {}, int width = 0);
    /// Takes the typed number when editing finishes; text that does not read leaves the value.
    QLineEdit *doubleField(const QString &key, std::function<double()> get, std::function<void(double)> set, int width);
    /// Never shows digit grouping.
    QLineEdit *integerField(
        const QString &key, std::function<qint64()> get, std::function<void(qint64)> set, int width);
    /// `choose` is called with the id the user picked.
    TesselSmallMenu *menu(const QString &key, std::function<Options()> options, std::function<QString()> selection,
        std::function<void(const QString &)> choose);
    /// The value ("%lld") beside the kit's stepper, held to `minimum`…`maximum`.
    QWidget *stepper(const QString &key, std::function<qint64()> get, std::function<void(qint64)> set, qint64 minimum,
        qint64 maximum);
    /// A stored value matching no segment checks none.
    QWidget *segmented(const QString &key, const Segments &segments, std::function<QString()> get,
        std::function<void(const QString &)> set, int width);
    /// A swatch that opens the shared colour panel; an opaque well stores opacity 1.
    QWidget *colourWell(const QString &key, std::function<TesselColour()> get,
        std::function<void(const TesselColour &)> set, bool opacity);

    /// A field followed by its unit text, `spacing` apart.
    static QWidget *withUnit(QWidget *field, const QString &unit, int spacing = 4, bool secondary = true);
    /// The text of a double in a number field: no grouping, no exponent for ordinary values.
    static QString numberText(double value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed(const QString &key);
    /// Lets a hidden field take its pending text when it is shown.
    void watch(QLineEdit *field);
    /// `validated`: the field's validator takes `text` as it is.
    void showText(QLineEdit *field, const QString &text, bool validated);

    TesselPreferences &m_prefs;
    QHash<QString, std::vector<std::function<void()>>> m_followers;
    /// The texts of hidden fields, shown when they are.
    QHash<const QObject *, QString> m_pendingTexts;
};
