#pragma once

#include <TesselCore/TCValue.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <variant>

/// One look setting: a flag, a number, a text or a list of numbers. A flag never equals a number.
class KLVLookValue
{
public:
    enum class Kind { flag, number, text, numbers };

    /// `flag` false.
    KLVLookValue() = default;

    static KLVLookValue flag(bool value) { return KLVLookValue(Payload(std::in_place_index<0>, value)); }
    static KLVLookValue number(double value) { return KLVLookValue(Payload(std::in_place_index<1>, value)); }
    static KLVLookValue text(const QString &value) { return KLVLookValue(Payload(std::in_place_index<2>, value)); }
    static KLVLookValue numbers(const QList<double> &value)
    {
        return KLVLookValue(Payload(std::in_place_index<3>, value));
    }
    /// Tried as a flag, a number, a text, then an array of numbers; none for anything else.
    static std::optional<KLVLookValue> fromValue(const TCValue &value);

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }
    bool flagValue() const { return std::get<0>(m_payload); }
    double numberValue() const { return std::get<1>(m_payload); }
    const QString &textValue() const { return std::get<2>(m_payload); }
    const QList<double> &numbersValue() const { return std::get<3>(m_payload); }
    /// A boolean, a real, a text or an array of reals.
    TCValue toValue() const;

    friend bool operator==(const KLVLookValue &, const KLVLookValue &) = default;

private:
    using Payload = std::variant<bool, double, QString, QList<double>>;
    explicit KLVLookValue(Payload payload)
        : m_payload(std::move(payload))
    { }
    Payload m_payload{false};
};

/// Setting key to value, for one class or category; a missing key is the plug-in's own setting.
using KLVLookTable = QMap<QString, KLVLookValue>;

/// The document's changes to the KLV plug-in's look: ten class tables and five category tables.
class KLVLook
{
public:
    enum class List { classes, categories };

    KLVLook();
    /// Ten and five empty tables.
    static const KLVLook &unchanged();

    const QList<KLVLookTable> &classes() const { return m_classes; }
    const QList<KLVLookTable> &categories() const { return m_categories; }
    const QList<KLVLookTable> &tables(List list) const { return list == List::classes ? m_classes : m_categories; }
    /// Replaces one table; an index outside the list changes nothing.
    void setTable(List list, qsizetype index, const KLVLookTable &table);

    /// The coded form (inline copy and look file alike), fitted to ten and five tables; none when
    /// the value is no object, a member is no array of objects, or a setting has no known kind.
    static std::optional<KLVLook> fromValue(const TCValue &value);
    static std::optional<KLVLook> fromJSON(const QByteArray &bytes);
    /// {"classes": [...], "categories": [...]} with every table.
    TCValue toValue() const;
    /// Replaces the look file at `path` atomically; fails for a non-finite number.
    bool write(const QString &path, TesselError *error = nullptr) const;

    /// The plug-in configuration: exactly "classes" and "categories". Built once per look value.
    const TCDictionary &configurationChanges() const;

    friend bool operator==(const KLVLook &a, const KLVLook &b)
    {
        return a.m_classes == b.m_classes && a.m_categories == b.m_categories;
    }

private:
    QList<KLVLookTable> m_classes;
    QList<KLVLookTable> m_categories;
    mutable std::shared_ptr<const TCDictionary> m_configuration;
};

/// The plug-in's own look, read from its default configuration; never fails.
class KLVLookDefaults
{
public:
    explicit KLVLookDefaults(const std::optional<TCDictionary> &configuration = std::nullopt);
    /// The KLV plug-in's defaults, or empty lists when no KLV plug-in is loaded.
    static KLVLookDefaults fromLoadedPlugin();

    const QList<KLVLookTable> &classes() const { return m_classes; }
    const QList<KLVLookTable> &categories() const { return m_categories; }
    /// The table at `index`; an empty one outside the list.
    KLVLookTable entry(KLVLook::List list, qsizetype index) const;

private:
    QList<KLVLookTable> m_classes;
    QList<KLVLookTable> m_categories;
};
