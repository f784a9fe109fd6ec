#pragma once

#include <TesselPluginAPI/Functions/Function.h>

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

/// Reads a Max/MSP coll text file: each record "key, values;" becomes one event, and a column
/// mapping («1=frequency, 3=start») says which value goes to which parameter.
class Coll2Seq : public Function
{
    TESSEL_FUNCTION(Coll2Seq)

    /// Column number (1 is the first value after the key) → parameter key.
    using ColumnMapping = std::map<std::int64_t, QString>;
    /// 16 MiB: the largest file the preview reads.
    static constexpr std::int64_t previewByteLimit = 16777216;

    std::vector<TesselInputDescriptor> inputDescriptors() const override;
    std::vector<TesselParameter> parameterSchema() const override;
    void perform() override;

    /// Reads the records of a coll text into the output; every fault has been reported when it
    /// answers false.
    bool importText(std::string_view text, const QString &fileName, const ColumnMapping &mapping);

    // Stateless; the function sheet calls them.

    /// The mapping a text gives; nothing when the value is not text or any pair is malformed. A
    /// blank text gives an empty mapping.
    static std::optional<ColumnMapping> columnsFromText(const TCValue &value);
    /// "1=frequency, 3=start": the pairs in ascending column order.
    static QString textFromColumns(const ColumnMapping &columns);
    /// Up to `maximumValues` value texts per column from the file's first records; empty when the
    /// file cannot serve.
    static QList<QStringList> previewOfFileAtPath(const QString &path, qsizetype maximumValues);
};
