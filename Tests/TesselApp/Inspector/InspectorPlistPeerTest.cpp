/*
 * Edits an event through the inspector, writes the document's snapshot to disk and has a Python
 * script read it back, so the kinds of the stored values are judged by a reader outside the
 * program. The edits must come before the snapshot, and the file must be closed before the script
 * starts.
 */
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"

#include <QtCore/QFile>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

class InspectorPlistPeerTest : public PoolTest
{ };

TEST_F(InspectorPlistPeerTest, TypedValuesAndLinksKeepTheirKindsInTheSavedFile)
{
    const TesselObjectPtr event = addRoot(makeObject(QStringLiteral("E"), QStringLiteral("e")));
    // These start values give label, weird and pan an existing kind before each is overwritten;
    // gain and blank begin without a value.
    event->setValueForKey(TCValue(QStringLiteral("old")), TCKey("label"));
    event->setValueForKey(TCValue(0.25), TCKey("weird"));
    event->setValueForKey(TCValue(0.0), TCKey("pan"));
    DocumentInspector &inspector = doc.inspector();
    inspector.setSelection({QStringLiteral("E")});
    step([&] { inspector.setParameter(QStringLiteral("gain"), QStringLiteral("440")); });
    step([&] { inspector.setParameter(QStringLiteral("blank"), QStringLiteral("  ")); });
    step([&] { inspector.setParameter(QStringLiteral("label"), QStringLiteral("12")); });
    step([&] { inspector.setParameter(QStringLiteral("weird"), QStringLiteral("nan")); });
    step([&] {
        // The event is its own source here: pan is linked to volume on the same object.
        inspector.setInspectorParameterLink(QStringLiteral("pan"), QStringLiteral("E"), QStringLiteral("volume"));
    });

    const QString path = m_folder.filePath(QStringLiteral("inspector.tessel"));
    const std::optional<QByteArray> bytes = doc.snapshot(path);
    ASSERT_TRUE(bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*bytes);
    file.close();
    // The script is found through a source path set at build time and handed over as text.
    QFile script(QStringLiteral(TESSEL_SOURCE_DIR "/Tests/TesselApp/Inspector/inspector_peer.py"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const TesselTest::ProgramResult checked = TesselTest::runPython(QString::fromUtf8(script.readAll()), {path});
    ASSERT_TRUE(checked.succeeded()) << checked.describe();
    EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
}

} // namespace
