#pragma once

#include <TesselPluginAPI/Functions/TesselParameter.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// One parameter row of the custom function editor as typed: every value stays text until it is
/// stored.
struct ParameterDraft
{
    QString id;
    QString key;
    QString label;
    TesselParameterKind kind = TesselParameterKind::Number;
    QString defaultText;
    QString choicesText;

    friend bool operator==(const ParameterDraft &, const ParameterDraft &) = default;

    /// The kind menu's titles, in kind order.
    static const QStringList &kindTitles();
    /// The title of a kind; "String" for one outside the table.
    static QString kindTitle(TesselParameterKind kind);
    /// The first kind with that title.
    static std::optional<TesselParameterKind> kindForTitle(const QString &title);

    static QList<ParameterDraft> drafts(const QList<TesselParameter> &parameters);
    /// A new row: a UUID id, kind Number, default "0".
    static ParameterDraft added();
    /// None without a key.
    std::optional<TesselParameter> toParameter() const;
    static QList<TesselParameter> parameters(const QList<ParameterDraft> &drafts);
    /// The label, else the key, else "New Parameter".
    QString title() const;
};
