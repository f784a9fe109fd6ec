/*
 * Joins a preference key and a pair of TesselPreferences member functions to a widget built by
 * PreferenceBindings. The control helpers fetch the preferences from the bindings, wrap the getter
 * and setter in closures and hand these over under the key. The closures hold the preferences by
 * reference and run after the helper has returned, so the preferences must outlive the widgets.
 * Nothing here ties a key to its member functions, so a caller has to match them by hand.
 */
#pragma once

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Preferences/Views/PreferenceBindings.h"
#include "TesselApp/Preferences/Views/SettingsRules.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

/// The bound controls of the panes, over the preferences' own getters and setters.
namespace PaneControls {

using P = TesselPreferences;
using Options = SettingsRules::Options;

// Uses the ids as their own titles and keeps their order: bash and zsh become {bash, bash} and
// {zsh, zsh}. An empty list gives empty options.
inline Options sameTitles(const QStringList &ids)
{
    Options options;
    for (const QString &id : ids)
        options.append({id, id});
    return options;
}

/// A menu over an integer preference whose ids are decimal numbers; an id that does not read changes nothing.
inline TesselSmallMenu *integerMenu(
    PreferenceBindings &bind, const char *key, Options options, qint64 (P::*get)() const, void (P::*set)(qint64))
{
    P &prefs = bind.prefs();
    return bind.menu(
        QString::fromLatin1(key), [options] { return options; },
        [&prefs, get] { return QString::number((prefs.*get)()); },
        [&prefs, set](const QString &id) {
            // The test is whether the id could be read, not whether the number is nonzero, so an
            // id of "0" is stored as 0.
            if (const std::optional<qint64> value = SettingsRules::readInteger(id))
                (prefs.*set)(*value);
        });
}

// Unlike integerMenu, this passes the chosen id to the setter unchecked, so the options should
// hold only strings the preference accepts.
inline TesselSmallMenu *textMenu(PreferenceBindings &bind, const char *key, Options options, QString (P::*get)() const,
    void (P::*set)(const QString &))
{
    P &prefs = bind.prefs();
    // The options are copied into the closure because the parameter is gone once this returns; the
    // choices are therefore fixed when the menu is made.
    return bind.menu(
        QString::fromLatin1(key), [options] { return options; }, [&prefs, get] { return (prefs.*get)(); },
        [&prefs, set](const QString &id) { (prefs.*set)(id); });
}

inline QLineEdit *intField(
    PreferenceBindings &bind, const char *key, qint64 (P::*get)() const, void (P::*set)(qint64), int width)
{
    P &prefs = bind.prefs();
    return bind.integerField(
        QString::fromLatin1(key), [&prefs, get] { return (prefs.*get)(); },
        [&prefs, set](qint64 value) { (prefs.*set)(value); }, width);
}

inline QLineEdit *doubleField(
    PreferenceBindings &bind, const char *key, double (P::*get)() const, void (P::*set)(double), int width = 50)
{
    P &prefs = bind.prefs();
    return bind.doubleField(
        QString::fromLatin1(key), [&prefs, get] { return (prefs.*get)(); },
        [&prefs, set](double value) { (prefs.*set)(value); }, width);
}

// Width comes before placeholder here but after it in the call to bind.textField, so the two lists
// must not be copied from one another.
inline QLineEdit *textField(PreferenceBindings &bind, const char *key, QString (P::*get)() const,
    void (P::*set)(const QString &), int width, const QString &placeholder = {})
{
    P &prefs = bind.prefs();
    return bind.textField(
        QString::fromLatin1(key), [&prefs, get] { return (prefs.*get)(); },
        [&prefs, set](const QString &value) { (prefs.*set)(value); }, placeholder, width);
}

inline QCheckBox *toggle(PreferenceBindings &bind, const char *key, bool (P::*get)() const, void (P::*set)(bool))
{
    P &prefs = bind.prefs();
    return bind.toggle(
        QString::fromLatin1(key), [&prefs, get] { return (prefs.*get)(); },
        [&prefs, set](bool on) { (prefs.*set)(on); });
}

inline QWidget *colourWell(PreferenceBindings &bind, const char *key, TesselColour (P::*get)() const,
    void (P::*set)(const TesselColour &), bool opacity)
{
    P &prefs = bind.prefs();
    return bind.colourWell(
        QString::fromLatin1(key), [&prefs, get] { return (prefs.*get)(); },
        [&prefs, set](const TesselColour &colour) { (prefs.*set)(colour); }, opacity);
}

inline QWidget *stepper(PreferenceBindings &bind, const char *key, qint64 (P::*get)() const, void (P::*set)(qint64),
    qint64 low, qint64 high)
{
    P &prefs = bind.prefs();
    return bind.stepper(
        QString::fromLatin1(key), [&prefs, get] { return (prefs.*get)(); },
        [&prefs, set](qint64 value) { (prefs.*set)(value); }, low, high);
}

/// The number field with unit: a Double field 50 wide and its unit 4 apart.
inline QWidget *doubleWithUnit(
    PreferenceBindings &bind, const char *key, double (P::*get)() const, void (P::*set)(double), const QString &unit)
{
    return PreferenceBindings::withUnit(doubleField(bind, key, get, set, 50), unit);
}

} // namespace PaneControls
