/*
 * Checks the document format against other programs, so that a mistake shared by the application's
 * own reader and writer cannot go unnoticed. plistlib writes fixtures, openFile opens them, and
 * the tests look at the model, the strips and the view state. Two of the documents are then saved
 * through snapshot and read back by a second python script, whose printed lines are compared as
 * text. A separate test checks the content types and, where the tools are installed, has gio
 * recognise a .tessel file from the shared MIME info.
 */
#include "DocumentTestSupport.h"

#include "TesselApp/Document/DocumentFileWrapper.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselContentTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QFile>
#include <QtCore/QProcessEnvironment>

using namespace DocumentTesting;
using namespace TesselTest;

namespace {

// Writes the fixtures with plistlib: a current document, its binary form, an old one with legacy
// keys, and one whose session record is damaged.
const char *const fixtureScript = R"PY(
import plistlib, sys
folder = sys.argv[1]
strip = {"id": "S1", "name": "Lead", "layers": [{"id": "L1", "name": "Notes", "containerType": "Sequence",
         "objectID": "A", "hidden": False, "snapXEnabled": True, "snapXStep": 250.0, "snapYEnabled": False,
         "snapYStep": 1.0}], "height": 120.0, "showGrid": True, "muted": False, "solo": False,
         "playerKind": "midi", "midiChannelOverride": 2}
session = {"strips": [strip], "activeStripID": "S1", "pixelsPerSecond": 64.0, "scrollSeconds": 1.5,
           "poolAuxiliaryKind": "logs", "inspectorAuxiliaryKind": "none", "showPool": True, "showInspector": False,
           "showStripControls": True, "showPlaybackPanel": True, "outputSetup": {"channels": 4, "ring": False},
           "showNotationPreview": False, "notationPreviewDetached": False, "notationPreviewAutoUpdate": True,
           "showsCsoundClassPicker": False, "windowFrame": {"x": 1.0, "y": 2.0, "width": 900.0, "height": 700.0,
           "fullScreen": False}}
def obj(i, name, **extra):
    d = {"type": "TesselObject", "id": i, "name": name, "start": 0.0, "duration": 1.0, "subObjects": []}
    d.update(extra)
    return d
objects = [obj("A", "tessel1", volume=0.5), obj("B", "tessel2", panLink={"sourceID": "A", "sourceKey": "volume"})]
current = {"objects": objects, "tesselZendrySession": plistlib.dumps(session, fmt=plistlib.FMT_BINARY)}
open(folder + "/current.tessel", "wb").write(plistlib.dumps(current))
open(folder + "/binary.tessel", "wb").write(plistlib.dumps(current, fmt=plistlib.FMT_BINARY))
legacy = {"objects": [obj("A", "tessel1", audioFileStart=1.5, positionYB=2.0,
                          volumeAutomationLink={"sourceID": "Z", "sourceKey": "volume"})]}
open(folder + "/legacy.tessel", "wb").write(plistlib.dumps(legacy))
damaged = {"objects": objects, "tesselZendrySession": plistlib.dumps({"strips": [{"id": "S1"}]})}
open(folder + "/damaged.tessel", "wb").write(plistlib.dumps(damaged))
)PY";

// Reads a saved document back: root keys, objects, and the session record with its types.
const char *const readScript = R"PY(
import plistlib, sys
root = plistlib.load(open(sys.argv[1], "rb"))
print("root", sorted(root.keys()))
print("objects", [o["id"] for o in root["objects"]])
print("legacy", [k for o in root["objects"] for k in o if k in ("audioFileStart", "positionYB")])
print("audioStart", [o.get("audioStart") for o in root["objects"]])
session = root["tesselZendrySession"]
assert isinstance(session, bytes) and session.startswith(b"bplist00")
record = plistlib.loads(session)
print("keys", list(record.keys()))
print("types", type(record["showPool"]).__name__, type(record["outputSetup"]["channels"]).__name__,
      type(record["pixelsPerSecond"]).__name__)
print("strip", list(record["strips"][0].keys()) if record["strips"] else [])
)PY";

// The expectations are not fatal because the function returns a value; after a failed open the
// null document is passed on to the caller. The wrapper gets no name, so the document is opened
// from its bytes alone.
std::unique_ptr<TesselDocument> openFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    TesselError error;
    auto document = TesselDocument::open(DocumentFileWrapper{file.readAll(), true, false, std::nullopt}, &error);
    EXPECT_TRUE(document) << error.description().toStdString();
    return document;
}

// Adds nothing to the base, which supplies m_folder; it gives these tests a suite name of their
// own.
class DocumentPeerTest : public DocumentTest
{ };

} // namespace

// Runs from fixtures to saved documents in one test, since the saving half needs the documents
// opened in the first half.
TEST_F(DocumentPeerTest, PlistlibFixturesOpenAndSavedDocumentsReadBack)
{
    const ProgramResult written = runPython(QString::fromUtf8(fixtureScript), {m_folder.path()});
    // One run writes all four fixtures, so nothing below can work without it.
    ASSERT_TRUE(written.succeeded()) << written.describe();

    // Both files hold the same dictionary, once as XML and once as a binary property list, so one
    // set of checks serves both. The session record inside is binary in either file.
    for (const char *name : {"current.tessel", "binary.tessel"}) {
        auto document = openFile(m_folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(document);
        EXPECT_EQ(document->model().objects().size(), 2u);
        // Fatal, as the next line takes the first strip.
        ASSERT_EQ(document->strips().strips().size(), 1);
        EXPECT_EQ(document->strips().strips()[0].midiChannelOverride, 2);
        EXPECT_EQ(document->viewState().pixelsPerSecond, 64);
        EXPECT_EQ(document->viewState().outputSetup().channels, 4);
        // The record stores the kind as the text "logs"; opening turns it into the enum value.
        EXPECT_EQ(document->viewState().poolAuxiliaryKind(), AuxiliaryPanelKind::logs);
        EXPECT_FALSE(document->viewState().showInspector);
    }

    // The one strip of this record has an id and nothing else. The record is given up, but the two
    // objects must still open.
    auto damaged = openFile(m_folder.filePath(QStringLiteral("damaged.tessel")));
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->model().objects().size(), 2u);
    EXPECT_TRUE(damaged->strips().strips().isEmpty());
    // The damaged record has no pixelsPerSecond, so this is the value the view state has on its
    // own, not the 64 of the other fixtures.
    EXPECT_EQ(damaged->viewState().pixelsPerSecond, 40);

    auto legacy = openFile(m_folder.filePath(QStringLiteral("legacy.tessel")));
    ASSERT_TRUE(legacy);
    // A reference into the document, valid while legacy owns it, which is until the end of the
    // test.
    const TesselObject &object = *legacy->model().objects()[0];
    // The fixture stores 1.5 under audioFileStart; opening moves it to the present key.
    EXPECT_EQ(object.valueForKey(u"audioStart"), TCValue(1.5));
    // The fixture's link has just a sourceID and a sourceKey, so the mode is filled in on opening.
    // The link is kept although its source Z is not in the document.
    EXPECT_EQ(object.valueForKey(u"volumeAutomationLink").value(u"mode"), TCValue("additive"));

    // Save the legacy document and the current one; plistlib and xmllint read the results.
    for (const auto &[document, name] : {std::pair{legacy.get(), "legacy-saved.tessel"},
             std::pair{
                 openFile(m_folder.filePath(QStringLiteral("current.tessel"))).release(), "current-saved.tessel"}}) {
        const QString path = m_folder.filePath(QString::fromLatin1(name));
        const auto bytes = document->snapshot(path);
        ASSERT_TRUE(bytes);
        // Written under the same name that path was made from, so the script below loads these
        // bytes.
        m_folder.write(QString::fromLatin1(name), *bytes);
        // The script also asserts that the session is binary property list data; if it is not,
        // python ends with an error and the next line fails.
        const ProgramResult read = runPython(QString::fromUtf8(readScript), {path});
        ASSERT_TRUE(read.succeeded()) << read.describe();
        const QString out = QString::fromUtf8(read.standardOutput);
        // The legacy fixture had no session record at all, yet its saved form has one. The script
        // sorts these keys, so their order in the file does not matter here.
        EXPECT_TRUE(out.contains(u"root ['objects', 'tesselZendrySession']")) << out.toStdString();
        // The script lists old keys it finds in the objects. The list must be empty for both
        // documents: old names are read but not written back.
        EXPECT_TRUE(out.contains(u"legacy []")) << out.toStdString();
        const bool current = QString::fromLatin1(name).startsWith(u"current");
        // Unlike the root keys, these are printed in the order of the file, so the order of
        // writing is fixed as well. The legacy document lacks activeStripID and windowFrame, which
        // shows that values it does not have are left out. The closing bracket and line end make
        // sure that no further key follows.
        const QString keys = current
            ? QStringLiteral(
                "keys ['strips', 'activeStripID', 'pixelsPerSecond', 'scrollSeconds', 'poolAuxiliaryKind', "
                "'inspectorAuxiliaryKind', 'showPool', 'showInspector', 'showStripControls', "
                "'showPlaybackPanel', 'outputSetup', 'showNotationPreview', 'notationPreviewDetached', "
                "'notationPreviewAutoUpdate', 'showsCsoundClassPicker', 'windowFrame']\n")
            : QStringLiteral("keys ['strips', 'pixelsPerSecond', 'scrollSeconds', 'poolAuxiliaryKind', "
                             "'inspectorAuxiliaryKind', 'showPool', 'showInspector', 'showStripControls', "
                             "'showPlaybackPanel', 'outputSetup', 'showNotationPreview', 'notationPreviewDetached', "
                             "'notationPreviewAutoUpdate', 'showsCsoundClassPicker']\n");
        EXPECT_TRUE(out.contains(keys)) << out.toStdString();
        // A flag written as a number would load as int in python, and a whole number written as a
        // real would load as float, so this catches a wrong type even where the value is right.
        EXPECT_TRUE(out.contains(u"types bool int float")) << out.toStdString();
        // plistlib.load accepts both formats, so this is the check that the saved file is XML. It
        // is left out where xmllint is not installed.
        if (hasProgram(QStringLiteral("xmllint"))) {
            const ProgramResult lint = runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
            EXPECT_TRUE(lint.succeeded()) << lint.describe();
        }
        if (current) {
            EXPECT_TRUE(out.contains(u"objects ['A', 'B']")) << out.toStdString();
            // The fixture has muted and solo before playerKind; the saved strip has them after it.
            // The order is thus the writer's own and not the one that was read.
            EXPECT_TRUE(out.contains(u"strip ['id', 'name', 'layers', 'height', 'showGrid', 'playerKind', 'muted', "
                                     u"'solo', 'midiChannelOverride']"))
                << out.toStdString();
            // This document was released from its unique_ptr in the list of the loop. The legacy
            // one is still owned by legacy, and deleting it here would free it twice.
            delete document;
        } else {
            // The counterpart of the empty legacy list: the value was not dropped with its old key
            // but saved under the new one.
            EXPECT_TRUE(out.contains(u"audioStart [1.5]")) << out.toStdString();
        }
    }
}

TEST(DocumentContentTypesTest, IdentifiersAndTheSharedMimeInfo)
{
    using namespace TesselContentTypes;
    EXPECT_STREQ(tesselDocument.identifier, "de.dravolt.tessel");
    EXPECT_STREQ(tesselFFTFile.identifier, "de.dravolt.tessel.fft");
    EXPECT_STREQ(tesselPFieldsFile.identifier, "de.dravolt.tessel.pfields");
    EXPECT_STREQ(tesselKLVNamesFile.identifier, "de.dravolt.tessel.klvnames");
    EXPECT_STREQ(tesselKLVLookFile.identifier, "de.dravolt.tessel.klvlook");
    EXPECT_STREQ(tesselPFieldsFile.parentMimeType, "application/octet-stream");
    EXPECT_STREQ(tesselKLVNamesFile.parentMimeType, "application/json");
    EXPECT_STREQ(tesselKLVLookFile.parentMimeType, "application/json");
    // Five types are declared above, but a document reads only the first of them.
    EXPECT_EQ(TesselDocument::readableContentTypes(), QStringList{QStringLiteral("de.dravolt.tessel")});
    const QStringList musicXML = musicXMLOpenTypes();
    ASSERT_FALSE(musicXML.isEmpty());
    EXPECT_EQ(musicXML.first(), u"application/xml");
    // One further type may follow application/xml, but is not required.
    EXPECT_LE(musicXML.size(), 2);

    // Stands after the plain comparisons, so these have run even where the tools are missing and
    // the rest is skipped.
    if (!hasProgram(QStringLiteral("update-mime-database")) || !hasProgram(QStringLiteral("gio")))
        GTEST_SKIP() << "shared-mime-info or gio missing";
    TemporaryFolder data;
    // update-mime-database is given the mime folder and looks for its sources in the packages
    // folder below it.
    const QString packages = data.filePath(QStringLiteral("mime/packages"));
    ASSERT_TRUE(QDir().mkpath(packages));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESSEL_SOURCE_DIR "/Sources/TesselApp/Resources/tessel-mime.xml"),
        packages + QStringLiteral("/tessel-mime.xml")));
    const ProgramResult update
        = runProgram(QStringLiteral("update-mime-database"), {data.filePath(QStringLiteral("mime"))});
    ASSERT_TRUE(update.succeeded()) << update.describe();
    // The content is a bare XML declaration that says nothing of Tessel, so it is the name that
    // sets the file apart from other XML.
    const QString file = data.write(QStringLiteral("song.tessel"), QByteArray("<?xml version=\"1.0\"?>\n"));
    // Set in this process for gio to inherit, so that it looks in the temporary folder's mime
    // database.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const ProgramResult info = runProgram(QStringLiteral("gio"),
        {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("standard::content-type"), file});
    // Cleared before the assertions, because a failed one leaves the test at once and later tests
    // would keep the path of a deleted folder.
    qunsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(info.succeeded()) << info.describe();
    EXPECT_TRUE(info.standardOutput.contains("application/x-tessel-document")) << info.describe();
}
