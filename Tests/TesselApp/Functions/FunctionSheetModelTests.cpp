// The function sheet's model on a document: opening values, the context line, readiness, the commit
// mapping, and the keys the key rows offer.
#include "../Canvas/EventContextMenuTestSupport.h"
#include "../Document/DocumentTestSupport.h"

#include "TesselApp/Functions/FunctionSheetModel.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <gtest/gtest.h>

namespace {

using namespace EventMenuTesting;
using Model = FunctionSheetModel;

class FunctionSheetModelTest : public DocumentTesting::DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        TesselPreferences::Services services;
        services.currentFunctionName = [](const QString &name) { return name; };
        services.availableOutputs = [] { return QList<TesselPreferences::AudioOutput>(); };
        services.setTooltipsEnabled = [](bool) {};
        services.setBackgroundTexture = [](bool, double) {};
        services.setReferenceFrequency = [](double) {};
        services.isZshInstalled = [] { return false; };
        m_preferences = std::make_unique<TesselPreferences>(*m_defaults, std::move(services));
        TesselPlugins::registerAll();
        for (const char *id : {"E1", "E2", "E3"})
            put(scene.object(QString::fromLatin1(id)), "pitch", TCValue(60));
    }
    void TearDown() override
    {
        TesselFunctionRegistry::unregisterAll();
        DocumentTest::TearDown();
    }
    std::unique_ptr<Model> sheet(Model::Setup setup)
    {
        auto model = std::make_unique<Model>(*scene.doc, std::move(setup));
        model->open(m_preferences.get());
        return model;
    }
    MenuScene scene;
    std::unique_ptr<TesselPreferences> m_preferences;
};

TEST_F(FunctionSheetModelTest, opensWithPreferenceValuesAndTheContextLine)
{
    m_preferences->setDefaultFFTSize(4096);
    m_preferences->setDefaultFFTOverlap(8);
    m_preferences->setDefaultFFTWindow(QStringLiteral("Hamming"));
    const auto fft = sheet(Model::forFunction("Audio2FFT", false));
    EXPECT_EQ(fft->paramValues().value(u"fftSize"), TCValue(4096));
    EXPECT_TRUE(fft->paramValues().value(u"fftSize").isInteger());
    EXPECT_EQ(fft->paramValues().value(u"overlap"), TCValue(8));
    EXPECT_EQ(fft->paramValues().value(u"window"), TCValue(QStringLiteral("Hamming")));

    const auto legato = sheet(Model::forFunction("Legato", true));
    EXPECT_EQ(legato->inputChoice().value("source"), Model::selectionChoice());
    EXPECT_FALSE(legato->showsInputs());
    EXPECT_EQ(legato->noParametersLine(), QStringLiteral("No parameters \u2014 this just runs."));
    struct Case
    {
        QSet<QString> selection;
        const char *text;
    } cases[] = {
        {{}, "Nothing selected \u2014 select the events to run this on."},
        {{"E1"}, "Runs on: 1 selected event."},
        {{"E1", "E2", "E3"}, "Runs on: 3 selected events."},
    };
    for (const Case &c : cases) {
        scene.doc->strips().setSelection(c.selection);
        EXPECT_EQ(legato->selectionContext(), QString::fromUtf8(c.text));
    }
}

TEST_F(FunctionSheetModelTest, readinessAndTheCommitMapping)
{
    const auto set = sheet(Model::forFunction("SetParameter", false));
    EXPECT_EQ(set->inputChoice().value("source"), QStringLiteral("SEQ"));
    EXPECT_TRUE(set->lacksTargetKey());
    set->setText("key", "tone");
    EXPECT_FALSE(set->lacksTargetKey());
    set->setText("key", "");
    EXPECT_TRUE(set->lacksTargetKey());
    EXPECT_FALSE(sheet(Model::forFunction("Sort", false))->lacksTargetKey());

    set->setText("key", "tone");
    const Model::RunRequest request = set->commit();
    EXPECT_EQ(request.kind, Model::RunRequest::Kind::function);
    EXPECT_EQ(request.target, QStringLiteral("SetParameter"));
    EXPECT_EQ(request.inputs.value("source"), FunctionInputChoice::object("SEQ"));
    set->setText("key", "later");
    EXPECT_EQ(request.parameters.value(u"key"), TCValue(QStringLiteral("tone")));

    // A batch needs one input on the pool selection and a choice for every input.
    scene.doc->pool().setSelectedTreeNodeIDs({"SEQ"});
    const auto batch = sheet(*Model::forBatch({BatchFunction::Kind::function, "Legato"}));
    EXPECT_EQ(batch->inputChoice().value("source"), Model::poolSelectionChoice());
    EXPECT_FALSE(batch->lacksBatchInput());
    EXPECT_EQ(batch->inputRows().first().options.first().title, QStringLiteral("Pool selection (1 object)"));
    batch->setInputChoice("source", "SEQ");
    EXPECT_TRUE(batch->lacksBatchInput());
    batch->setInputChoice("source", Model::poolSelectionChoice());
    const Model::RunRequest batched = batch->commit();
    EXPECT_EQ(batched.kind, Model::RunRequest::Kind::batch);
    EXPECT_EQ(batched.batchInputs.value("source"), BatchInputChoice::poolSelection());
    EXPECT_TRUE(sheet(*Model::forBatch({BatchFunction::Kind::function, "CreateTimeGrid"}))->lacksBatchInput());
    EXPECT_FALSE(Model::forBatch({BatchFunction::Kind::graph, "GONE"}));
}

TEST_F(FunctionSheetModelTest, offersTheKeysOfTheInput)
{
    const auto sort = sheet(Model::forFunction("Sort", false));
    const Model::ParameterRow row = sort->parameterRow(sort->fn().parameterSchema().front());
    EXPECT_EQ(row.kind, Model::RowKind::existingKey);
    // The sequence and every event below it.
    EXPECT_EQ(sort->offeredKeys("parameter"), (QStringList{"duration", "name", "pitch", "start", "volume"}));
    EXPECT_FALSE(row.selection);

    const auto copy = sheet(Model::forFunction("CopyValues", false));
    EXPECT_TRUE(copy->offeredKeys("sourceKey").contains("end"));
    EXPECT_FALSE(copy->offeredKeys("targetKey").contains("end"));

    const auto join = sheet(Model::forFunction("JoinSimilar", false));
    EXPECT_EQ(join->offeredKeys("parameter").last(), QStringLiteral("\u2022 Gap"));
    EXPECT_TRUE(join->offeredKeys("parameter").contains("frequency"));

    // New-key transitions of an existing-or-new row.
    const auto set = sheet(Model::forFunction("SetParameter", false));
    const auto keyRow = [&] {
        for (const TesselParameter &parameter : set->fn().parameterSchema())
            if (parameter.key() == u"key")
                return set->parameterRow(parameter);
        return Model::ParameterRow{};
    };
    EXPECT_EQ(keyRow().kind, Model::RowKind::existingOrNewKey);
    EXPECT_FALSE(keyRow().newKeyMode);
    set->pickKey("key", Model::newParameterEntry());
    EXPECT_TRUE(keyRow().newKeyMode);
    EXPECT_EQ(set->paramValues().value(u"key"), TCValue(QString()));
    set->setText("key", "brightness");
    EXPECT_TRUE(keyRow().newKeyMode);
    set->pickKey("key", "pitch");
    EXPECT_FALSE(keyRow().newKeyMode);
    EXPECT_EQ(keyRow().selection, QStringLiteral("pitch"));
}

} // namespace
