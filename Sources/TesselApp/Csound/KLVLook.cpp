/*
 * Converts look settings between typed values, TCValue trees and JSON bytes, and holds the
 * document's changes apart from the plug-in's defaults. Reading a look is strict: fromJSON parses
 * the bytes, fromValue passes both members to readTables, and one unreadable setting rejects the
 * whole look. Reading the defaults is lenient, because defaultTables skips what it can't use. On
 * the way out, toValue supplies the tree that write encodes, while configurationChanges builds the
 * same dictionary for the plug-in and keeps it until setTable replaces a table.
 */
#include "TesselApp/Csound/KLVLook.h"

#include "TesselApp/Csound/CsoundInstrumentComposition.h"
#include "TesselApp/Csound/CsoundSideFileJSON.h"
#include "TesselApp/Plugins/ChildViewPluginLoader.h"

#include <TesselCore/TCFiles.h>

std::optional<KLVLookValue> KLVLookValue::fromValue(const TCValue &value)
{
    if (value.isBoolean())
        return flag(value.boolValue());
    if (value.isNumber())
        return number(value.realValue());
    if (value.isText())
        return text(value.text());
    if (value.isArray()) {
        QList<double> list;
        list.reserve(value.array().size());
        for (const TCValue &element : value.array()) {
            // One element that is no number rejects the whole array, so [0.2, "x"] gives none and
            // not a shorter list. An empty array passes and gives an empty list of numbers.
            if (!element.isNumber())
                return std::nullopt;
            list.append(element.realValue());
        }
        return numbers(list);
    }
    return std::nullopt;
}

TCValue KLVLookValue::toValue() const
{
    // kind() is the index of the variant's active alternative cast to Kind, so the order of Kind
    // must match the order of the types in Payload. If they differ, the getters below throw
    // std::bad_variant_access.
    switch (kind()) {
    case Kind::flag:
        return TCValue(flagValue());
    case Kind::number:
        return TCValue(numberValue());
    case Kind::text:
        return TCValue(textValue());
    case Kind::numbers: {
        TCArray array;
        for (const double n : numbersValue())
            array.append(TCValue(n));
        return TCValue(std::move(array));
    }
    }
    return TCValue();
}

namespace {

TCDictionary tableValue(const KLVLookTable &table)
{
    TCDictionary dictionary;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        dictionary.insert(TCKey(it.key()), it.value().toValue());
    return dictionary;
}

TCArray tablesValue(const QList<KLVLookTable> &tables)
{
    TCArray array;
    for (const KLVLookTable &table : tables)
        array.append(TCValue(tableValue(table)));
    return array;
}

/// A member of the coded form: missing or null is no tables; anything but an array of objects
/// whose settings all have a known kind fails.
bool readTables(const TCDictionary &object, QStringView key, qsizetype count, QList<KLVLookTable> *out)
{
    // Tables are collected here first, so a failure part of the way through leaves *out as it was.
    QList<KLVLookTable> tables;
    const TCValue *member = object.find(key);
    if (member != nullptr && !member->isNull()) {
        if (!member->isArray())
            return false;
        for (const TCValue &element : member->array()) {
            if (!element.isDictionary())
                return false;
            KLVLookTable table;
            for (const TCDictionaryEntry &entry : element.dictionary()) {
                const std::optional<KLVLookValue> setting = KLVLookValue::fromValue(entry.value);
                if (!setting)
                    return false;
                table.insert(entry.key.string(), *setting);
            }
            tables.append(table);
        }
    }
    // Fits the list to the fixed length after the checks: with a count of 10, three coded tables
    // gain seven empty ones and twelve lose the last two. A bad setting in the twelfth table still
    // fails the read.
    tables.resize(count);
    *out = tables;
    return true;
}

/// The plug-in's own tables: what cannot be read is left out or becomes an empty table.
QList<KLVLookTable> defaultTables(const std::optional<TCDictionary> &configuration, QStringView key)
{
    QList<KLVLookTable> tables;
    if (!configuration)
        return tables;
    const TCValue *member = configuration->find(key);
    if (member == nullptr || !member->isArray())
        return tables;
    for (const TCValue &element : member->array()) {
        KLVLookTable table;
        if (element.isDictionary())
            for (const TCDictionaryEntry &entry : element.dictionary())
                if (const std::optional<KLVLookValue> setting = KLVLookValue::fromValue(entry.value))
                    table.insert(entry.key.string(), *setting);
        // Appended even when the element is no object, because position is the class or category
        // index. With [{...}, null, {...}] the third table stays at index 2.
        tables.append(table);
    }
    return tables;
}

} // namespace

KLVLook::KLVLook()
    : m_classes(CsoundInstrumentComposition::classCount)
    , m_categories(CsoundInstrumentComposition::categoryCount)
{ }

const KLVLook &KLVLook::unchanged()
{
    static const KLVLook look;
    return look;
}

void KLVLook::setTable(List list, qsizetype index, const KLVLookTable &table)
{
    QList<KLVLookTable> &tables = list == List::classes ? m_classes : m_categories;
    if (index < 0 || index >= tables.size())
        return;
    tables[index] = table;
    // The cached dictionary describes the old tables. Dropping the pointer affects this look
    // alone; copies that share the dictionary keep it.
    m_configuration.reset();
}

std::optional<KLVLook> KLVLook::fromValue(const TCValue &value)
{
    if (!value.isDictionary())
        return std::nullopt;
    KLVLook look;
    // The tables are filled directly, without setTable. That is fine here because the new look has
    // not built its cached dictionary yet.
    if (!readTables(value.dictionary(), u"classes", CsoundInstrumentComposition::classCount, &look.m_classes)
        || !readTables(
            value.dictionary(), u"categories", CsoundInstrumentComposition::categoryCount, &look.m_categories))
        return std::nullopt;
    return look;
}

std::optional<KLVLook> KLVLook::fromJSON(const QByteArray &bytes)
{
    const std::optional<TCValue> value = CsoundSideFileJSON::read(bytes);
    if (!value)
        return std::nullopt;
    return fromValue(*value);
}

TCValue KLVLook::toValue() const
{
    return TCValue(TCDictionary{{TCKey("classes"), TCValue(tablesValue(m_classes))},
        {TCKey("categories"), TCValue(tablesValue(m_categories))}});
}

bool KLVLook::write(const QString &path, TesselError *error) const
{
    QString fault;
    const std::optional<QByteArray> bytes = CsoundSideFileJSON::write(toValue(), &fault);
    if (!bytes) {
        TesselError::set(error, TCFileErrorDomain(), 0, QStringLiteral("Couldn't encode the look: %1").arg(fault));
        return false;
    }
    return TCWriteFileAtomically(path, *bytes, error);
}

const TCDictionary &KLVLook::configurationChanges() const
{
    // Built on the first call and then shared by copies of this look through the pointer. The
    // returned reference lasts while some look still holds this dictionary, so don't keep it
    // across a setTable call.
    if (!m_configuration)
        m_configuration
            = std::make_shared<const TCDictionary>(TCDictionary{{TCKey("classes"), TCValue(tablesValue(m_classes))},
                {TCKey("categories"), TCValue(tablesValue(m_categories))}});
    return *m_configuration;
}

KLVLookDefaults::KLVLookDefaults(const std::optional<TCDictionary> &configuration)
    : m_classes(defaultTables(configuration, u"classes"))
    , m_categories(defaultTables(configuration, u"categories"))
{ }

KLVLookDefaults KLVLookDefaults::fromLoadedPlugin()
{
    const std::shared_ptr<TesselChildViewPlugin> plugin
        = ChildViewPluginLoader::shared().plugins.value(QStringLiteral("KLV"));
    return KLVLookDefaults(plugin ? plugin->defaultConfiguration() : std::nullopt);
}

KLVLookTable KLVLookDefaults::entry(KLVLook::List list, qsizetype index) const
{
    const QList<KLVLookTable> &tables = list == KLVLook::List::classes ? m_classes : m_categories;
    // The default lists are as long as the plug-in's configuration makes them, not fitted to ten
    // and five. An index that is valid in a look can therefore lie outside here, which means no
    // defaults for that row.
    if (index < 0 || index >= tables.size())
        return {};
    return tables[index];
}
