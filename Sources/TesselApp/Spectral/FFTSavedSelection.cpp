/*
 * Converts named selections to JSON bytes and back, singly or as an array. The writing side
 * streams through one writer that `encode` shares between the single and list forms; the reading
 * side parses first and then hands each value to `decode`. Failure comes back as an empty
 * optional, with the reason in `error` where the code here sets it.
 */
#include "TesselApp/Spectral/FFTSavedSelection.h"

void FFTSavedSelection::encode(FFTJSON::Writer &writer) const
{
    writer.beginObject();
    writer.key("name");
    writer.text(name.toStdString());
    writer.key("selection");
    selection.encode(writer);
    writer.endObject();
}

QByteArray FFTSavedSelection::toJSON() const
{
    FFTJSON::Writer writer;
    encode(writer);
    return writer.bytes();
}

std::optional<FFTSavedSelection> FFTSavedSelection::decode(const FFTJSON::Value &value, QString *error)
{
    // `error` may be null: the message is then dropped and only the empty result reports the
    // failure.
    const auto fail = [error](const QString &message) -> std::optional<FFTSavedSelection> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (value.type != FFTJSON::Value::Type::Object)
        return fail(QStringLiteral("A saved selection must be a JSON object."));
    const FFTJSON::Value *name = value.member("name");
    const FFTJSON::Value *selection = value.member("selection");
    if (!name)
        return fail(QStringLiteral("A saved selection has no \"name\" member."));
    // The name is checked before the selection because the message for a missing selection quotes
    // it.
    if (name->type != FFTJSON::Value::Type::Text)
        return fail(QStringLiteral("The \"name\" of a saved selection must be a string."));
    if (!selection)
        return fail(QStringLiteral("The saved selection \"%1\" has no \"selection\" member.")
                        .arg(QString::fromStdString(name->text)));
    // `error` is handed on, so a failure inside the selection is not overwritten by a message from
    // here.
    std::optional<FFTEditorSelection> decoded = FFTEditorSelection::decode(*selection, error);
    if (!decoded)
        return std::nullopt;
    return FFTSavedSelection{QString::fromStdString(name->text), std::move(*decoded)};
}

std::optional<FFTSavedSelection> FFTSavedSelection::fromJSON(const QByteArray &json, QString *error)
{
    const std::optional<FFTJSON::Value> value = FFTJSON::parse(json, error);
    if (!value)
        return std::nullopt;
    return decode(*value, error);
}

QByteArray FFTSavedSelection::listToJSON(const std::vector<FFTSavedSelection> &list)
{
    FFTJSON::Writer writer;
    writer.beginArray();
    for (const FFTSavedSelection &saved : list)
        saved.encode(writer);
    writer.endArray();
    return writer.bytes();
}

// Reads all or nothing: the first element that fails to decode discards those already read. An
// empty array yields an empty list, which differs from the empty optional of a failure.
std::optional<std::vector<FFTSavedSelection>> FFTSavedSelection::listFromJSON(const QByteArray &json, QString *error)
{
    const std::optional<FFTJSON::Value> value = FFTJSON::parse(json, error);
    if (!value)
        return std::nullopt;
    if (value->type != FFTJSON::Value::Type::Array) {
        if (error)
            *error = QStringLiteral("The saved selections must be a JSON array.");
        return std::nullopt;
    }
    std::vector<FFTSavedSelection> list;
    for (const FFTJSON::Value &element : value->elements) {
        std::optional<FFTSavedSelection> saved = decode(element, error);
        if (!saved)
            return std::nullopt;
        list.push_back(std::move(*saved));
    }
    return list;
}
