#pragma once

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Recipes/TesselBasicRecipeContext.h>

#include <QtCore/QStringList>

#include <optional>

/// A function context for tests: objects from their dictionary form, every report kept in order
/// ("error: …", "notice: …", "progress: …"), optional requests answered from presets only.
class TesselRecordingFunctionContext : public TesselFunctionContext
{
public:
    TesselObjectPtr makeObjectOfType(const QString &type) override;
    void reportProgress(double fraction, const QString &task) override;
    void reportIndeterminateTask(const QString &task) override;
    void endProgress() override;
    void reportError(const QString &message) override;
    void reportNotice(const QString &message) override;
    std::optional<QString> requestOutputFileOfType(const QString &extension) override;
    std::optional<QString> requestOutputDirectory() override;
    std::optional<double> timelineOffsetForInputPurpose(const QString &purpose) override;

    QStringList errors;
    QStringList notices;
    /// Everything reported, in order, each with its kind.
    QStringList log;
    std::optional<QString> outputFile;
    std::optional<QString> outputDirectory;
    std::optional<double> timelineOffset;
};

/// The library's recipe context, also recording the host-facing calls in order.
class TesselRecordingRecipeContext : public TesselBasicRecipeContext
{
public:
    void setParameterValue(const TCValue &value, const QString &key, Recipe &recipe) override;
    void beginCooking() override;
    void endCookingNamed(const QString &actionName) override;
    void reportError(const QString &message) override;

    QStringList log;
};
