#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>
#include <variant>

/// The fallback of a key that the document's own defaults decide (its default MIDI channel, ...).
struct RepertoireDocumentDefault
{
    friend bool operator==(const RepertoireDocumentDefault &, const RepertoireDocumentDefault &) = default;
};

/// What a parameter falls back to when an object does not carry it: a number, a text or the
/// document's default.
using RepertoireFallback = std::variant<double, QString, RepertoireDocumentDefault>;

struct RepertoireEntry
{
    QString key;
    QString group;
    /// One line of help shown with the suggestion.
    QString detail;
    RepertoireFallback fallback;
    bool automatable = false;
    friend bool operator==(const RepertoireEntry &, const RepertoireEntry &) = default;
};

/// The parameter keys the system itself interprets: the players, video drawing and the container
/// views read them. The table is constant; its readers hold an instance so that their tests can
/// put a smaller one in its place.
class ParameterRepertoire
{
public:
    virtual ~ParameterRepertoire() = default;

    /// Every entry, in table order.
    static const QList<RepertoireEntry> &all();
    static const QStringList &groupOrder();
    /// The keys of every entry; made once, on first use, safe from any thread.
    static const QSet<QString> &keys();
    /// The group order without the groups that are never offered for editing.
    static QStringList offeredGroupOrder();

    /// (group name, entries) for the offered groups in order, each group's entries sorted by key
    /// the way the user's language sorts (ignoring case, ties keep table order), empty groups left
    /// out. Computed on each call, so a change of locale shows at once.
    virtual QList<std::pair<QString, QList<RepertoireEntry>>> grouped() const;
    /// The entry of `key`, also for the keys that are never offered.
    virtual std::optional<RepertoireEntry> entry(const QString &key) const;
};
