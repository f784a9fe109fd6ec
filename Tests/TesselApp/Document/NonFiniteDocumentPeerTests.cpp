/*
 * Opens saved documents whose numbers a Python script has damaged, and checks what the user is
 * told and what the next save writes. The fixture saves one good document as the base. For each
 * kind of damage the script makes a broken copy, the copy is opened, its notice and strips are
 * checked, and the document is saved again. The script then reads the saved file and has to answer
 * "ok". So it runs twice per case, with "damage" and then "check" as its first argument.
 */
#include "DocumentTestSupport.h"

#include "TesselApp/Document/DocumentFileWrapper.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <QtCore/QFile>

using namespace DocumentTesting;

namespace {

class NonFiniteDocumentPeer : public DocumentTest
{
protected:
    static QString script()
    {
        // An unreadable script gives an empty string. The test asserts on that before the first
        // case, so a wrong source folder fails there and not inside Python.
        QFile file(QStringLiteral(TESSEL_SOURCE_DIR "/Tests/TesselApp/Document/nonfinite_document_peer.py"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    /// A document with E1, E2 and E3 (two of them "tessel1") in a sequence and one strip, saved.
    QString writeBase()
    {
        TesselDocument document;
        const TesselObjectPtr sequence = makeObject(QStringLiteral("SEQ"), QStringLiteral("seq"));
        for (const char *id : {"E1", "E2", "E3"}) {
            // E1 and E2 both become "tessel1" and E3 becomes "tessel5", so exactly one object
            // repeats a number. The notice expected below says "One object" because of this.
            const TesselObjectPtr event = makeObject(
                QString::fromLatin1(id), id[1] == '3' ? QStringLiteral("tessel5") : QStringLiteral("tessel1"));
            event->setValueForKey(TCValue(1.0), TCKey("start"));
            event->setValueForKey(TCValue(0.5), TCKey("duration"));
            sequence->addSubObject(event, false);
        }
        document.model().objects().push_back(sequence);
        // The sequence went straight into the model's list, so the index is reset before the strip
        // is added and the snapshot is taken.
        document.resetObjectIndex();
        document.strips().addStrip();
        const QString path = m_folder.filePath(QStringLiteral("base.tessel"));
        const std::optional<QByteArray> bytes = document.snapshot(path);
        EXPECT_TRUE(bytes);
        m_folder.write(QStringLiteral("base.tessel"), bytes.value_or(QByteArray()));
        return path;
    }
};

TEST_F(NonFiniteDocumentPeer, OpensWithBothNoticesAndSavesNoNonFiniteNumber)
{
    const QString peer = script();
    ASSERT_FALSE(peer.isEmpty());
    const QString base = writeBase();
    struct Case
    {
        const char *name;
        // True when the strips record is refused as a whole: the strips then come up empty and the
        // notice opens with the timeline message.
        bool timelineDamaged;
    };
    // Numbers no view can show read as absent and keep the strips; a record without a required key
    // is damaged.
    const Case cases[] = {
        {"window-nan", false},
        {"clamp-reversed", false},
        {"clamp-inf", false},
        {"scale-inf", false},
        {"scale-zero", false},
        {"counter-huge", false},
        {"height-missing", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = m_folder.filePath(QStringLiteral("damaged.tessel"));
        const TesselTest::ProgramResult made
            = TesselTest::runPython(peer, {QStringLiteral("damage"), base, damaged, QString::fromLatin1(c.name)});
        ASSERT_TRUE(made.succeeded()) << made.describe();
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TesselError error;
        std::unique_ptr<TesselDocument> document = TesselDocument::open(
            DocumentFileWrapper{file.readAll(), true, false, QStringLiteral("damaged.tessel")}, &error);
        ASSERT_TRUE(document) << error.message().toStdString();

        const QString notice = document->notices().functionNotice().value_or(QString());
        const QString numbering = QStringLiteral(
            "One object shares its tessel number with another — Edit > Renumber Duplicate Names gives it its own.");
        if (c.timelineDamaged) {
            EXPECT_TRUE(
                notice.startsWith(QString::fromUtf8("The timeline of \u201Cdamaged.tessel\u201D could not be read (")))
                << notice.toStdString();
            EXPECT_TRUE(document->strips().strips().isEmpty());
            // The user edits the strips: the record is written afresh from then on.
            document->strips().addStrip();
        } else {
            EXPECT_FALSE(document->strips().strips().isEmpty());
        }
        // The numbering message has to close the notice in each case, also behind the timeline
        // message, so neither message may replace the other.
        EXPECT_TRUE(notice.endsWith(numbering)) << notice.toStdString();

        const QString saved = m_folder.filePath(QStringLiteral("saved.tessel"));
        const std::optional<QByteArray> bytes = document->snapshot(saved);
        ASSERT_TRUE(bytes);
        m_folder.write(QStringLiteral("saved.tessel"), *bytes);
        // The second opinion comes from Python, so a mistake shared by the program's own reader
        // and writer would still show.
        const TesselTest::ProgramResult checked = TesselTest::runPython(peer, {QStringLiteral("check"), saved});
        ASSERT_TRUE(checked.succeeded()) << checked.describe();
        EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
    }
}

} // namespace
