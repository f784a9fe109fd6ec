/*
 * Checks how settings, environment variables and command line pairs decide whether scripting is
 * on, where its socket lies and which settings store is in use. Most tests pass a hand-built
 * environment to the switch functions and compare the answer, so the variables of the test run
 * itself play no part. The store in use and the command line overlay are static state shared by
 * the whole process, so the tests put them back between cases and at the end.
 */
#include "../Document/DocumentTestSupport.h"

#include <TesselApp/Scripting/ScriptingChannel.h>
#include <TesselApp/Scripting/ScriptingPreferences.h>
#include <TesselApp/Shell/ScriptingSwitch.h>

#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Starts from an empty environment and not the system's, so a case sees only the variables it
// names.
QProcessEnvironment environmentOf(std::initializer_list<std::pair<const char *, QString>> entries)
{
    QProcessEnvironment environment;
    for (const auto &[key, value] : entries)
        environment.insert(QString::fromLatin1(key), value);
    return environment;
}

class ScriptingSwitchesTest : public DocumentTesting::DocumentTest
{
protected:
    // The overlay is static and would answer for settings in later tests, so it is cleared before
    // the base class takes down its own state.
    void TearDown() override
    {
        TesselUserDefaults::setArgumentOverlay({});
        DocumentTest::TearDown();
    }
};

TEST_F(ScriptingSwitchesTest, OnlyTheSettingOrExactlyOneSwitchesScriptingOn)
{
    // The variable must be exactly "1": a leading blank or "true" leaves scripting off. The
    // setting must be a real boolean, so a stored text "YES" does not count either.
    const struct
    {
        std::optional<TCValue> setting;
        std::optional<QString> variable;
        bool enabled;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, QStringLiteral("1"), true},
        {std::nullopt, QStringLiteral("true"), false},
        {std::nullopt, QStringLiteral("yes"), false},
        {std::nullopt, QStringLiteral(" 1"), false},
        {TCValue(false), QStringLiteral("true"), false},
        {TCValue(true), std::nullopt, true},
        {TCValue(QStringLiteral("YES")), std::nullopt, false},
    };
    for (const auto &c : cases) {
        // All cases share one store, so the setting of the case before is removed first; a case
        // without a setting would otherwise inherit it.
        m_defaults->removeValue("TesselScripting");
        if (c.setting)
            m_defaults->setValue("TesselScripting", *c.setting);
        QProcessEnvironment environment;
        if (c.variable)
            environment.insert("TESSEL_SCRIPTING", *c.variable);
        EXPECT_EQ(ScriptingSwitch::isEnabled(*m_defaults, environment), c.enabled)
            << c.variable.value_or("-").toStdString();
    }
}

TEST_F(ScriptingSwitchesTest, TheSocketLivesInAPrivateRuntimeFolder)
{
    // The two folders differ only in their mode: 0700 is private and gets used, while 0755 lets
    // others in and leads to the fallback.
    const QString runtime = m_folder.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    const QString openRuntime = m_folder.filePath("open-runtime");
    ASSERT_TRUE(QDir().mkpath(openRuntime));
    ::chmod(QFile::encodeName(openRuntime).constData(), 0755);
    const QString fallback
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Tessel/Scripting/tessel.sock";
    // A path given outright wins over the runtime folder and is returned as written, with its "~"
    // unexpanded. XDG_RUNTIME_DIR counts only as an absolute path to an existing private folder; a
    // relative, open or missing one gives the fallback.
    const struct
    {
        QProcessEnvironment environment;
        QString expected;
    } cases[] = {
        {environmentOf({{"TESSEL_SCRIPTING_SOCKET", "~/x.sock"}, {"XDG_RUNTIME_DIR", runtime}}), "~/x.sock"},
        {environmentOf({{"TESSEL_SCRIPTING_SOCKET", ""}, {"XDG_RUNTIME_DIR", runtime}}),
            runtime + "/tessel/tessel.sock"},
        {environmentOf({{"XDG_RUNTIME_DIR", openRuntime}}), fallback},
        {environmentOf({{"XDG_RUNTIME_DIR", "relative/run"}}), fallback},
        {environmentOf({{"XDG_RUNTIME_DIR", m_folder.filePath("missing")}}), fallback},
        {environmentOf({}), fallback},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptingChannel::socketPath(c.environment), c.expected);
    // Every user can create files in /tmp, so the fallback must not lie there.
    EXPECT_FALSE(fallback.startsWith("/tmp/"));
}

TEST_F(ScriptingSwitchesTest, TheGraphFolderOnlyWhileScriptingIsOn)
{
    // The folder is named but scripting is off, so the variable has no effect.
    EXPECT_EQ(
        ScriptingSwitch::graphLibraryDirectory(*m_defaults, environmentOf({{"TESSEL_SCRIPTING_GRAPH_LIBRARY", "/g"}})),
        std::nullopt);
    EXPECT_EQ(ScriptingSwitch::graphLibraryDirectory(
                  *m_defaults, environmentOf({{"TESSEL_SCRIPTING", "1"}, {"TESSEL_SCRIPTING_GRAPH_LIBRARY", "/g"}})),
        QString("/g"));
    EXPECT_EQ(ScriptingSwitch::graphLibraryDirectory(
                  *m_defaults, environmentOf({{"TESSEL_SCRIPTING", "1"}, {"TESSEL_SCRIPTING_GRAPH_LIBRARY", ""}})),
        std::nullopt);
}

TEST_F(ScriptingSwitchesTest, TheSettingsRedirectNeedsScriptingAndAnAbsolutePath)
{
    const QString suite = m_folder.filePath("scripted.plist");
    const struct
    {
        QProcessEnvironment environment;
        bool redirected;
    } cases[] = {
        {environmentOf({{"TESSEL_SCRIPTING_PREFERENCES", suite}}), false},
        {environmentOf({{"TESSEL_SCRIPTING", "1"}, {"TESSEL_SCRIPTING_PREFERENCES", "rel/s.plist"}}), false},
        {environmentOf({{"TESSEL_SCRIPTING", "1"}, {"TESSEL_SCRIPTING_PREFERENCES", ""}}), false},
        {environmentOf({{"TESSEL_SCRIPTING", "1"}, {"TESSEL_SCRIPTING_PREFERENCES", suite}}), true},
    };
    for (const auto &c : cases) {
        // A redirect replaces the standard store for the whole process, so each case begins by
        // putting the test's own store back.
        TesselUserDefaults::setStandard(m_defaults);
        ScriptingPreferences::redirectIfAsked(c.environment);
        EXPECT_EQ(ScriptingPreferences::activePath().has_value(), c.redirected);
        EXPECT_EQ(TesselUserDefaults::standard().path() == suite, c.redirected);
        if (c.redirected) {
            // A value written through the standard store must land in the redirected file and
            // leave the test's own store untouched.
            TesselUserDefaults::standard().setBool("written", true);
            TesselUserDefaults::standard().flush();
            EXPECT_TRUE(QFile::exists(suite));
            EXPECT_FALSE(m_defaults->contains("written"));
        }
    }
    // redirect() returns a function that undoes it, and an empty one if the path is refused, as
    // for the relative path below.
    const auto restore = ScriptingPreferences::redirect(m_folder.filePath("other.plist"));
    ASSERT_TRUE(restore);
    restore();
    EXPECT_EQ(ScriptingPreferences::activePath(), std::nullopt);
    EXPECT_FALSE(ScriptingPreferences::redirect("relative.plist"));
}

TEST_F(ScriptingSwitchesTest, CommandLinePairsOverrideSettingsWithoutBeingWritten)
{
    // Stored as false and flushed, so that the file holds the opposite of what the command line
    // says.
    m_defaults->setBool("TesselScriptingNoFilePanels", false);
    m_defaults->flush();
    // Each name with a leading dash takes the argument after it as its value. "song.tessel"
    // follows a complete pair and so is left over as an ordinary argument.
    const QStringList rest = TesselUserDefaults::installArgumentOverlay({"-TesselScriptingNoFilePanels", "YES",
        "song.tessel", "-Count", "12", "-Ratio", "0.5", "-Name", "x y", "-TesselScripting", "true"});
    EXPECT_EQ(rest, QStringList{"song.tessel"});
    EXPECT_EQ(m_defaults->boolValue("TesselScriptingNoFilePanels"), true);
    EXPECT_TRUE(m_defaults->value("Count").isInteger());
    EXPECT_TRUE(m_defaults->value("Ratio").isReal());
    EXPECT_EQ(m_defaults->value("Name"), TCValue("x y"));
    // The word "true" on the command line becomes a boolean, so it switches scripting on, unlike
    // the same word in the TESSEL_SCRIPTING variable.
    EXPECT_TRUE(ScriptingSwitch::isEnabled(*m_defaults, QProcessEnvironment()));
    // Also over a redirected store, and never into a file.
    const auto restore = ScriptingPreferences::redirect(m_folder.filePath("redirected.plist"));
    EXPECT_EQ(TesselUserDefaults::standard().boolValue("TesselScriptingNoFilePanels"), true);
    restore();
    TesselUserDefaults reopened(m_defaults->path());
    // The overlay is lifted before the reopened store is read, since it would otherwise answer YES
    // and hide what the file holds.
    TesselUserDefaults::setArgumentOverlay({});
    EXPECT_EQ(reopened.boolValue("TesselScriptingNoFilePanels"), false);

    // Boolean words are matched in any case. A number with a point or an exponent becomes a real,
    // so "3.0" does not turn into the integer 3, and "0x10" is not read as hexadecimal but stays
    // text.
    const struct
    {
        const char *text;
        TCValue expected;
    } values[] = {
        {"no", TCValue(false)},
        {"False", TCValue(false)},
        {"TRUE", TCValue(true)},
        {"-3", TCValue(-3)},
        {"1e3", TCValue(1000.0)},
        {"3.0", TCValue(3.0)},
        {"0x10", TCValue("0x10")},
        {"", TCValue("")},
    };
    for (const auto &v : values)
        EXPECT_EQ(TesselUserDefaults::argumentValue(v.text), v.expected) << v.text;
}

} // namespace
