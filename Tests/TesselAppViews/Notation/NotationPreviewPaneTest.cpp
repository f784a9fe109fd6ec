// The notation preview's views: which links a click may open, the pane's four centre cases over a
// document whose active layer changes, the score from Debian's lilypond with its point-and-click
// links, clicks, the kept scroll position, the detached window and its first fit, and the save key.
#include "TesselTestSupport.h"

#include <FakeLilyPond.h>
#include <RunQueueWait.h>

#include <ScriptedFilePanels.h>

#include <TesselApp/Canvas/TesselCanvas.h>
#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/Notation/Views/LilyPondNotationPreview.h>
#include <TesselApp/Notation/Views/LilyPondPDFView.h>
#include <TesselApp/Notation/Views/LilyPondPreviewPane.h>
#include <TesselApp/Notation/Views/LilyPondPreviewWindowController.h>
#include <TesselApp/Notation/Views/PDFLinkOpener.h>
#include <TesselApp/Shell/DocumentWindowRegistry.h>
#include <TesselApp/Shell/LilyPondToolchain.h>
#include <TesselApp/Strips/DocumentStrips.h>

#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <iostream>

namespace {

/// Catches what QDesktopServices would open.
class OpenedURLs : public QObject
{
    Q_OBJECT

public:
    // Qt calls the handler by its name, "open", through the meta-object system, which is why this
    // class needs Q_OBJECT and the file ends by including its .moc.
    OpenedURLs() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is registered for the whole process, so it has to go with the object it points
    // to.
    ~OpenedURLs() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    // The URL is recorded and goes no further, so no program starts during a test.
    void open(const QUrl &url) { urls.append(url); }
};

// The identity is set before the values. Each entry goes in as value first, then key, the order
// setValueForKey takes.
TesselObjectPtr made(const QString &id, const TCDictionary &values)
{
    const TesselObjectPtr object = TesselObject::make<TesselObject>();
    object->adoptIdentity(id);
    for (const TCDictionaryEntry &entry : values)
        object->setValueForKey(entry.value, entry.key);
    return object;
}

/// A sequence of `count` notes (c' d' e' f' for four), half a second each.
TesselObjectPtr notes(const QString &id, const QString &name, int count)
{
    // The pitches repeat every four notes. notes("SEQ", "Tune", 4) gives SEQ0 to SEQ3, starting at
    // 0, 0.5, 1.0 and 1.5, in a sequence that lasts 2.0.
    static const double frequencies[] = {261.63, 293.66, 329.63, 349.23};
    const TesselObjectPtr sequence = made(id, {{"name", name}, {"start", 0.0}, {"duration", 0.5 * count}});
    for (int i = 0; i < count; ++i)
        sequence->addSubObject(
            made(id + QString::number(i),
                {{"start", 0.5 * i}, {"duration", 0.5}, {"frequency", frequencies[i % 4]}, {"volume", -20.0}}),
            false);
    // The update comes once, after the last child, when the sequence is complete.
    sequence->update();
    return sequence;
}

// Gives each test its own folder, defaults, file panels and document, so nothing is read from or
// written to the user's settings. The tests place objects with addRoot, show them with
// showInLayer, and choose with fake or realLilyPond which program engraves them.
class NotationPreviewPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TesselPlugins::registerAll();
        m_defaults = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
        qputenv("XDG_RUNTIME_DIR", m_folder.filePath(QStringLiteral("runtime")).toUtf8());
        // Setting the variable does not create the directory, so it is made here.
        QDir().mkpath(m_folder.filePath(QStringLiteral("runtime")));
        // The service is given a pointer to a member of the fixture, so TearDown has to take it
        // out again before the members are destroyed.
        FilePanelService::install(&m_panels);
    }
    void TearDown() override
    {
        FilePanelService::install(nullptr);
        // The places are reset before the refresh, so that the refresh looks in the usual places
        // again and no later test is left with this test's scripted program.
        LilyPondToolchain::setSearchPlacesForTesting(std::nullopt);
        LilyPondToolchain::refresh();
        TesselUserDefaults::setStandard(nullptr);
    }

    /// A scripted lilypond; its output base is in $out.
    void fake(const QByteArray &body) { ASSERT_TRUE(TesselTest::installFakeLilyPond(m_folder.path(), body)); }

    // Answers false when the program is missing or the toolchain does not accept it, and the
    // caller then skips its test. The search places are cleared first, because a scripted program
    // set earlier would otherwise be found instead.
    bool realLilyPond()
    {
        if (!QFileInfo(QStringLiteral("/usr/bin/lilypond")).isExecutable())
            return false;
        LilyPondToolchain::setSearchPlacesForTesting(std::nullopt);
        return LilyPondToolchain::refresh().has_value();
    }

    /// Shows `id` on a new active strip.
    void showInLayer(const std::optional<QString> &id)
    {
        // The IDs count up with the strips: the first call makes S1 with layer S1L1, the second S2
        // with S2L1. Earlier strips stay, and the newest becomes the active one.
        Strip strip;
        strip.id = QStringLiteral("S%1").arg(m_doc.strips().strips().size() + 1);
        StripLayer layer;
        layer.id = strip.id + QStringLiteral("L1");
        layer.name = QStringLiteral("Layer");
        layer.containerType = QStringLiteral("Frequency");
        layer.objectID = id;
        strip.layers = {layer};
        strip.activeLayerID = layer.id;
        strip.height = 264;
        // The list is a copy, so the new strip counts only once setStrips has put it back. The
        // strip is activated after that, when its ID can be found in the document.
        QList<Strip> strips = m_doc.strips().strips();
        strips.append(strip);
        m_doc.strips().setStrips(strips);
        m_doc.strips().setActiveStripID(strip.id);
    }

    /// A sequence on the active layer that the scripted lilypond engraves as two pages.
    void twoPageScore()
    {
        // The script copies a ready PDF whatever the input is, so the two pages do not depend on
        // the notes. It is installed before the layer changes, so that an engine already watching
        // the document cannot start with another program.
        fake("cp '" + TesselTest::fixturePath(QStringLiteral("notation/two-pages.pdf")).toUtf8() + "' \"$out.pdf\"\n");
        addRoot(notes(QStringLiteral("SEQ"), QStringLiteral("Tune"), 4));
        showInLayer(QStringLiteral("SEQ"));
    }

    // The object is pushed straight into the model, past the document's own editing calls, so the
    // index has to be reset by hand before a lookup by ID can find it.
    TesselObjectPtr addRoot(const TesselObjectPtr &object)
    {
        m_doc.model().objects().push_back(object);
        m_doc.resetObjectIndex();
        return object;
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the
    // defaults, the panels and the document that may still use files in it.
    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_defaults;
    ScriptedPanels m_panels;
    TesselDocument m_doc;
};

TEST(PDFLinkOpener, OnlyPointAndClickLinksIntoTheWorkFolderOpen)
{
    struct Path
    {
        const char *link;
        std::optional<QString> path;
    };
    // These paths need not exist: filePath takes the link apart, and the checks on disk belong to
    // open, further down. In the first row the three trailing numbers fall away and leave
    // "/a/b.ly"; "%20" comes back as a space; a link with too few numbers or without the scheme
    // gives none.
    const Path paths[] = {
        {"textedit:///a/b.ly:3:4:5", QStringLiteral("/a/b.ly")},
        {"textedit://12:3", std::nullopt},
        {"textedit://x::3", QStringLiteral("x:")},
        {"textedit:///a%20b/c.ly:1:2:3", QStringLiteral("/a b/c.ly")},
        {"no-scheme-here", std::nullopt},
        {"textedit://", std::nullopt},
    };
    for (const Path &p : paths)
        EXPECT_EQ(PDFLinkOpener::filePath(QString::fromLatin1(p.link)), p.path) << p.link;

    // The work folder and a sibling "x" sit in a folder of the test's own, so that a path through "x"
    // depends on nothing the system temporary folder happens to hold.
    TesselTest::TemporaryFolder parent;
    const QDir work(parent.filePath(QStringLiteral("work")));
    ASSERT_TRUE(QDir().mkpath(work.path()));
    ASSERT_TRUE(QDir().mkpath(parent.filePath(QStringLiteral("x"))));
    TesselTest::TemporaryFolder elsewhere;
    // An ASSERT in a lambda leaves the lambda alone, so a file that could not be made is reported
    // as a failure while the test runs on.
    const auto touch = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    touch(work.filePath(QStringLiteral("preview-3.ly")));
    touch(work.filePath(QStringLiteral("notes.sh")));
    touch(elsewhere.filePath(QStringLiteral("other.ly")));
    // The link's name lies in the work folder and ends in .ly, but its target does not lie there,
    // so the check has to follow links before it compares folders.
    QFile::link(elsewhere.filePath(QStringLiteral("other.ly")), work.filePath(QStringLiteral("linked.ly")));
    // A directory with the right suffix: the name is not enough, the target must be a file.
    QDir().mkpath(work.filePath(QStringLiteral("folder.ly")));
    const QString inside = work.filePath(QStringLiteral("preview-3.ly"));
    struct Open
    {
        QString link;
        bool opens;
    };
    // The refused rows each break one condition: the scheme, the suffix, the folder, the real
    // target, the kind of file, or its existence. QDir::filePath joins without cleaning the path,
    // so the ".." parts reach open as written; the row through "x" leads back into the work folder
    // and opens.
    const Open opens[] = {
        {QStringLiteral("textedit://") + inside + QStringLiteral(":3:4:5"), true},
        {QStringLiteral("file://") + inside, false},
        {QStringLiteral("https://lilypond.org"), false},
        {QStringLiteral("textedit://") + work.filePath(QStringLiteral("notes.sh")) + QStringLiteral(":1:1:1"), false},
        {QStringLiteral("textedit://") + elsewhere.filePath(QStringLiteral("other.ly")) + QStringLiteral(":1:1:1"),
            false},
        {QStringLiteral("textedit://") + work.filePath(QStringLiteral("linked.ly")) + QStringLiteral(":1:1:1"), false},
        {QStringLiteral("textedit://") + work.filePath(QStringLiteral("folder.ly")) + QStringLiteral(":1:1:1"), false},
        {QStringLiteral("textedit://") + work.filePath(QStringLiteral("../x/../work/preview-3.ly:1:1:1")), true},
        // The same path through a folder that does not exist resolves to nothing, so it stays closed.
        {QStringLiteral("textedit://") + work.filePath(QStringLiteral("../absent/../work/preview-3.ly:1:1:1")), false},
        {QStringLiteral("textedit://") + work.filePath(QStringLiteral("missing.ly")) + QStringLiteral(":1:1:1"), false},
    };
    OpenedURLs opened;
    for (const Open &o : opens) {
        // Clearing before each link makes the count below that of this link alone.
        opened.urls.clear();
        // The answer and the effect are checked separately: a refused link must also never have
        // reached the URL handler.
        EXPECT_EQ(PDFLinkOpener::open(o.link, work.path()), o.opens) << o.link.toStdString();
        EXPECT_EQ(opened.urls.size(), o.opens ? 1 : 0) << o.link.toStdString();
    }
}

TEST_F(NotationPreviewPane, TheCentreShowsItsFourCasesAsTheLayerAndTheEngineChange)
{
    // With both lists empty and /bin/false, which does nothing but fail, there is no lilypond to
    // find, even on a machine that has one installed.
    LilyPondToolchain::setSearchPlacesForTesting(LilyPondToolchain::SearchPlaces{{}, {}, QStringLiteral("/bin/false")});
    ASSERT_EQ(LilyPondToolchain::refresh(), std::nullopt);
    // The engine is declared before the panes and so outlives both of them; the second pane takes
    // over the engine that the first one used.
    LilyPondNotationPreview engine;
    {
        LilyPondPreviewPane pane(m_doc, engine, {}, {});
        pane.show();
        EXPECT_EQ(pane.centre(), LilyPondPreviewPane::Centre::notFound);
        EXPECT_TRUE(pane.findChild<QLabel *>(QStringLiteral("notFoundText"))
                        ->text()
                        .contains(QStringLiteral("• Debian or Ubuntu: sudo apt install lilypond")));
        // Check Again finds a program installed meanwhile.
        fake("exit 0\n");
        // The places are emptied and refreshed again after the script is installed, so the
        // toolchain still knows of no program when the button is clicked.
        LilyPondToolchain::setSearchPlacesForTesting(
            LilyPondToolchain::SearchPlaces{{}, {}, QStringLiteral("/bin/false")});
        LilyPondToolchain::refresh();
        // The places change without a refresh here. The new program can then come to light only
        // through the button's own check, which is what the wait below proves.
        LilyPondToolchain::setSearchPlacesForTesting(LilyPondToolchain::SearchPlaces{
            {m_folder.filePath(QStringLiteral("bin/lilypond"))}, {}, QStringLiteral("/bin/false")});
        pane.findChild<QPushButton *>(QStringLiteral("checkAgainButton"))->click();
        ASSERT_TRUE(TesselTest::waitUntil([&] { return pane.centre() != LilyPondPreviewPane::Centre::notFound; }));
    }

    // The sleep keeps the score from arriving at once, so the pane spends a while in its making
    // state before the score replaces it.
    fake("sleep 1; cp '" + TesselTest::fixturePath(QStringLiteral("notation/two-pages.pdf")).toUtf8()
        + "' \"$out.pdf\"\n");
    addRoot(notes(QStringLiteral("SEQ"), QStringLiteral("Tune"), 4));
    LilyPondPreviewPane pane(m_doc, engine, {}, {});
    pane.resize(420, 600);
    pane.show();
    // SEQ is in the document already, but no layer shows it yet, so there is still nothing to
    // engrave.
    EXPECT_EQ(pane.centre(), LilyPondPreviewPane::Centre::noPreview);
    EXPECT_EQ(engine.statusMessage(), QStringLiteral("No sequence loaded in the active layer."));
    auto *recompute = pane.findChild<QAbstractButton *>(QStringLiteral("recomputeButton"));
    auto *musicXML = pane.findChild<QAbstractButton *>(QStringLiteral("exportMusicXMLButton"));
    auto *pdf = pane.findChild<QAbstractButton *>(QStringLiteral("exportPDFButton"));
    ASSERT_TRUE(recompute && musicXML && pdf);
    // Without a sequence two of the buttons are hidden, while the PDF button is checked for being
    // disabled, since it waits for a score and not just for a sequence.
    EXPECT_FALSE(recompute->isVisible());
    EXPECT_FALSE(musicXML->isVisible());
    EXPECT_FALSE(pdf->isEnabled());
    EXPECT_EQ(pane.proposedName(QStringLiteral("musicxml")), QStringLiteral("score.musicxml"))
        << "no sequence, no name";

    showInLayer(QStringLiteral("SEQ"));
    EXPECT_EQ(pane.sequence(), m_doc.canvas().editedSequence());
    // These checks run without a turn of the event loop in between, so scheduling and the change
    // of the centre must happen during the layer change itself.
    EXPECT_TRUE(engine.isScheduled());
    EXPECT_EQ(pane.centre(), LilyPondPreviewPane::Centre::making);
    EXPECT_TRUE(recompute->isVisible());
    ASSERT_TRUE(TesselTest::waitUntil([&] { return pane.centre() == LilyPondPreviewPane::Centre::score; }, 15000));
    EXPECT_TRUE(pdf->isEnabled());
    EXPECT_EQ(pane.proposedName(QStringLiteral("pdf")), QStringLiteral("Tune.pdf"));

    // Another sequence fails to engrave: the score stays, with the failure under it.
    fake("echo 'x.ly:2:1: error: broken' >&2; exit 1\n");
    addRoot(made(QStringLiteral("OTHER"), {{"name", ""}, {"start", 0.0}, {"duration", 1.0}}))
        ->addSubObject(made(QStringLiteral("o1"), {{"start", 0.0}, {"duration", 1.0}, {"frequency", 440.0}}), false);
    showInLayer(QStringLiteral("OTHER"));
    // A message alone could come while another run is still due, so the wait also asks that
    // nothing is scheduled any more.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return engine.statusMessage().has_value() && !engine.isScheduled(); }));
    EXPECT_EQ(pane.centre(), LilyPondPreviewPane::Centre::score);
    EXPECT_TRUE(pane.findChild<QWidget *>(QStringLiteral("statusStrip"))->isVisible());
    EXPECT_EQ(
        pane.findChild<QLabel *>(QStringLiteral("statusText"))->text(), QStringLiteral("x.ly:2:1: error: broken"));
    EXPECT_EQ(pane.proposedName(QStringLiteral("ly")), pane.suggestedName() + QStringLiteral(".ly"));

    // The exports go through the file panels with the proposed names.
    const QString chosen = m_folder.filePath(QStringLiteral("chosen.pdf"));
    // The answer is queued before the click, because the panel may ask for it while the click is
    // being handled.
    m_panels.saveAnswers.push_back(chosen);
    pdf->click();
    // The export still works after the failed run, as there is a score on show.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return QFileInfo::exists(chosen); }));
    ASSERT_EQ(m_panels.saveRequests.size(), 1);
    EXPECT_EQ(m_panels.saveRequests[0].proposedName, pane.suggestedName() + QStringLiteral(".pdf"));
}

TEST_F(NotationPreviewPane, ASpectrumWithNothingToEngraveSaysWhyInFull)
{
    fake("exit 0\n");
    LilyPondNotationPreview engine;
    auto spectrum = TesselObject::make<FFT>();
    spectrum->adoptIdentity(QStringLiteral("SPECTRUM"));
    spectrum->setValueForKey(TCValue(QStringLiteral("Spectrum")), TCKey("name"));
    addRoot(spectrum);
    // The pane is kept narrow, so the long reason has to wrap over several lines.
    LilyPondPreviewPane pane(m_doc, engine, {}, {});
    pane.resize(300, 600);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    showInLayer(QStringLiteral("SPECTRUM"));
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] { return pane.centre() == LilyPondPreviewPane::Centre::noPreview && engine.statusMessage().has_value(); }));
    const QString why = QStringLiteral("ExportLilyPond: nothing to export (no leaf events found)");
    EXPECT_EQ(engine.statusMessage(), why);
    // The label is looked up inside its own placeholder, so that a label of the same name
    // elsewhere in the pane cannot be taken for it.
    auto *text = pane.findChild<QWidget *>(QStringLiteral("noPreviewYet"))
                     ->findChild<QLabel *>(QStringLiteral("placeholderText"));
    ASSERT_TRUE(text);
    // Gives the layout time to settle after the text has changed; the heights below are read once,
    // without a wait.
    QTest::qWait(50);
    EXPECT_EQ(text->text(), why);
    // heightForWidth is the height the wrapped text needs at its present width; a lower label
    // would cut off its last lines. The next check keeps the label from passing by growing wider
    // than the pane.
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line of the reason is shown";
    EXPECT_LE(text->width(), pane.width());
}

TEST_F(NotationPreviewPane, DebiansLilyPondGivesLinksOnTheNotesAndAClickOpensTheSource)
{
    if (!realLilyPond())
        GTEST_SKIP() << "lilypond is not installed";
    addRoot(notes(QStringLiteral("SEQ"), QStringLiteral("Four"), 4));
    showInLayer(QStringLiteral("SEQ"));
    LilyPondNotationPreview engine;
    LilyPondPreviewPane pane(m_doc, engine, {}, {});
    pane.resize(420, 640);
    pane.show();
    LilyPondPDFView &view = *pane.pdfView();
    // The real program gets 120 seconds, where the scripted ones get at most 15.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return view.isRendered(); }, 120000))
        << engine.statusMessage().value_or(QString()).toStdString();

    // Every note head's link names preview-N.ly at a line and column where a note token starts.
    QFile source(engine.lastLyPath());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'));
    // The first group is greedy, so a colon inside the path stays with the path and the last three
    // numbers are split off. The third number is matched but not used below.
    const QRegularExpression pointAndClick(QStringLiteral("^textedit://(.*):(\\d+):(\\d+):(\\d+)$"));
    QStringList tokens;
    QList<std::pair<int, QRectF>> noteLinks;
    for (qsizetype p = 0; p < view.pages().size(); ++p)
        for (const LilyPondPDFView::PageLink &link : view.pages()[p].links) {
            const QRegularExpressionMatch match = pointAndClick.match(link.url);
            if (!match.hasMatch())
                continue;
            // Canonical paths are compared, because the same file may be named through a symbolic
            // link.
            EXPECT_EQ(
                QFileInfo(match.captured(1)).canonicalFilePath(), QFileInfo(engine.lastLyPath()).canonicalFilePath());
            const int line = match.captured(2).toInt();
            const int column = match.captured(3).toInt();
            ASSERT_GE(line, 1);
            ASSERT_LE(line, lines.size());
            // Lines count from 1 and columns from 0: a link ending in ":3:4:5" is looked up in
            // lines[2], from its fifth character on.
            const QString rest = lines[line - 1].mid(column);
            // Links that point at something other than a note name are passed over. Two characters
            // are kept, enough to show the letter and what follows it if the check below fails.
            if (!rest.isEmpty() && QStringLiteral("cdefgab").contains(rest[0])) {
                tokens.append(rest.left(2));
                noteLinks.append({int(p), link.area});
            }
        }
    ASSERT_GE(noteLinks.size(), 4) << "one link per note head";
    // c and f are the first and the last of the four notes, so the links reach over the whole
    // tune.
    EXPECT_TRUE(tokens.join(u' ').contains(QLatin1Char('c')) && tokens.join(u' ').contains(QLatin1Char('f')))
        << tokens.join(u' ').toStdString();

    OpenedURLs opened;
    const QRectF page = view.pageRect(noteLinks.first().first);
    const QRectF area = noteLinks.first().second;
    // The link's area is given in fractions of the page. With a page 400 wide starting at 8, a
    // centre at 0.25 gives x = 8 + 100 = 108.
    const QPoint point(
        int(page.left() + area.center().x() * page.width()), int(page.top() + area.center().y() * page.height()));
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, point - QPoint(0, 0));
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(QFileInfo(opened.urls.first().toLocalFile()).canonicalFilePath(),
        QFileInfo(engine.lastLyPath()).canonicalFilePath());

    // A click beside every note opens nothing.
    opened.urls.clear();
    QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(NotationPreviewPane, ARecompiledScoreKeepsTheScrollPositionAndCtrlSRecompiles)
{
    twoPageScore();
    LilyPondNotationPreview engine;
    LilyPondPreviewPane pane(m_doc, engine, {}, {});
    pane.resize(420, 400);
    pane.show();
    LilyPondPDFView &view = *pane.pdfView();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return view.isRendered(); }, 15000));
    const double fitted = view.scale();
    // The fitted page is 16 pixels narrower than the viewport; the tolerance of 2 leaves room for
    // rounding.
    EXPECT_NEAR(view.pageRect(0).width(), view.viewport()->width() - 16, 2) << "the first score fits the width";
    // A scroll bar clamps its value to its maximum, so without this room setValue(200) would stop
    // short and the comparison after the recompile would mean nothing.
    ASSERT_GT(view.verticalScrollBar()->maximum(), 200);
    view.verticalScrollBar()->setValue(200);

    // Ctrl+S in a text field elsewhere recompiles; Ctrl+Shift+S does not.
    QLineEdit field;
    field.show();
    field.activateWindow();
    const qint64 before = engine.generation();
    QTest::keyClick(&field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    // Checked before the plain Ctrl+S, so that the step to before + 1 below is due to that one key
    // press.
    EXPECT_EQ(engine.generation(), before);
    QTest::keyClick(&field, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return engine.generation() == before + 1; }, 2000));
    // isRendered may still hold for the old score, so the wait also asks that the compile is over.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !engine.isCompiling() && view.isRendered(); }, 15000));
    EXPECT_EQ(view.verticalScrollBar()->value(), 200);
    // Compared exactly, since the scale must be left alone; a new fit that came out nearly equal
    // would be a change too.
    EXPECT_EQ(view.scale(), fitted);

    engine.setAutoUpdateEnabled(false);
    QTest::keyClick(&field, Qt::Key_S, Qt::ControlModifier);
    // The pane starts a recompute on the next turn of the event loop; a call queued now runs after it.
    bool turned = false;
    QTimer::singleShot(0, &field, [&turned] { turned = true; });
    ASSERT_TRUE(TesselTest::waitUntil([&] { return turned; }));
    // Still before + 1: the count includes the recompile from the first part, and the key adds
    // none while automatic updates are off.
    EXPECT_EQ(engine.generation(), before + 1) << "Auto off";
}

TEST_F(NotationPreviewPane, OneDetachedWindowPerDocumentAndClosingItBringsThePaneBack)
{
    // The script leaves no PDF behind; this test is about the window and needs no score.
    fake("exit 0\n");
    LilyPondNotationPreview engine;
    LilyPondPreviewWindowController *first = LilyPondPreviewWindowController::show(m_doc, engine);
    LilyPondPreviewWindowController *second = LilyPondPreviewWindowController::show(m_doc, engine);
    // A second call for the same document answers the controller that is already there instead of
    // opening another window.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(engine.isDetached());
    QWidget *window = first->window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Notation Preview"));
    EXPECT_EQ(window->minimumSize(), QSize(320, 400));
    EXPECT_TRUE(DocumentWindowRegistry::shared().windows(m_doc).contains(window));
    auto *reattach = first->pane()->findChild<QToolButton *>(QStringLiteral("reattachButton"));
    ASSERT_TRUE(reattach);
    // A detached pane offers the way back and no button to detach it again.
    EXPECT_FALSE(first->pane()->findChild<QToolButton *>(QStringLiteral("detachButton")));
    reattach->click();
    EXPECT_FALSE(engine.isDetached());
    EXPECT_EQ(LilyPondPreviewWindowController::forDocument(m_doc), nullptr);
    // Objects given to deleteLater go when their deferred delete event is handled. Sending these
    // events here clears away the first window before the next one is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    LilyPondPreviewWindowController::show(m_doc, engine);
    DocumentWindowRegistry::shared().closeAll(m_doc);
    EXPECT_FALSE(engine.isDetached()) << "closing the document closes it";
    // Flushed again before the test ends, so that nothing left for deletion outlives the local
    // engine it refers to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(NotationPreviewPane, TheDetachedWindowFitsTheScoreItTakesOverToItsOwnWidth)
{
    twoPageScore();
    LilyPondNotationPreview engine;
    {
        // The score is made in the document window's pane, narrower than the detached window.
        LilyPondPreviewPane pane(m_doc, engine, {}, {});
        pane.resize(300, 400);
        pane.show();
        ASSERT_TRUE(TesselTest::waitUntil([&] { return pane.pdfView()->isRendered(); }, 15000));
    }
    // The pane above is gone by now and the score is finished, so the new window starts with a
    // score that another view had already fitted to its own width.
    LilyPondPreviewWindowController *detached = LilyPondPreviewWindowController::show(m_doc, engine);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(detached->window()));
    LilyPondPDFView &view = *detached->pane()->pdfView();
    // Two pages run past the window's height: the scroll bar has come once they are laid out.
    ASSERT_TRUE(TesselTest::waitUntil(
        [&] { return view.isRendered() && !view.pages().isEmpty() && view.verticalScrollBar()->isVisible(); }, 15000));
    // Without a viewport wider than the old pane's 300, the next check could not tell a fresh fit
    // from the scale taken over from that pane.
    EXPECT_GT(view.viewport()->width(), 300);
    EXPECT_NEAR(view.pageRect(0).width(), view.viewport()->width() - 16, 2) << "fitted on its first show";
    detached->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(NotationPreviewPane, KeysArriveInTimeWhileALongSequenceRegeneratesBackToBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "it measures milliseconds of the main thread's turns, which the sanitizers' checks stretch "
                    "several times over";
#endif
    fake("cp '" + TesselTest::fixturePath(QStringLiteral("notation/twenty-pages.pdf")).toUtf8() + "' \"$out.pdf\"\n");
    addRoot(notes(QStringLiteral("SEQ"), QStringLiteral("Long"), 10000));
    LilyPondNotationPreview engine;
    // With automatic updates off, the runs that are measured are the ones this test starts itself.
    engine.setAutoUpdateEnabled(false);
    LilyPondPreviewPane pane(m_doc, engine, {}, {});
    pane.resize(420, 640);
    pane.show();
    showInLayer(QStringLiteral("SEQ"));
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.show();
    field->setFocus();

    // Time the main thread waited for a processor is the machine's load, not the engine's work: it is
    // left out of the latencies and turns that are bounded.
    const auto waited = [] { return TesselTest::runQueueWaitNanoseconds(); };
    struct Latencies
    {
        QList<double> wall;
        QList<double> own; ///< less the main thread's wait for a processor meanwhile
    };
    /// Posts a key every 20 ms for `milliseconds` and answers the latencies of their arrival.
    const auto measure = [field, &waited](int milliseconds) {
        // Holds, for each key on its way, the time it was posted and the wait for a processor up
        // to then. Keys arrive in the order they were posted, so the front entry belongs to the
        // next arrival.
        std::deque<std::pair<qint64, qint64>> posted;
        Latencies latencies;
        QElapsedTimer clock;
        clock.start();
        // Overriding the virtual eventFilter needs no signals or slots, so this local class does
        // without Q_OBJECT.
        struct Arrivals : QObject
        {
            std::function<void()> arrived;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::KeyPress)
                    arrived();
                // False lets the event go on to the field, so the key does its normal work there
                // as well.
                return false;
            }
        } arrivals;
        arrivals.arrived = [&] {
            if (!posted.empty()) {
                // A key posted at 100 ms with 4 ms waited so far, arriving at 112 ms with 7 ms
                // waited, has a wall latency of 12 ms and an own latency of 12 - 3 = 9 ms.
                const qint64 wall = clock.nsecsElapsed() - posted.front().first;
                latencies.wall.append(double(wall) / 1e6);
                latencies.own.append(double(wall - (waited() - posted.front().second)) / 1e6);
                posted.pop_front();
            }
        };
        field->installEventFilter(&arrivals);
        QTimer poster;
        poster.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poster, &QTimer::timeout, [&] {
            posted.emplace_back(clock.nsecsElapsed(), waited());
            // The event queue takes ownership of posted events and deletes them, so they must come
            // from the heap.
            QCoreApplication::postEvent(
                field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
            QCoreApplication::postEvent(
                field, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        });
        poster.start(20);
        TesselTest::waitUntil([&] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
        poster.stop();
        // Keys posted shortly before the timer stopped get up to a second more to arrive, so that
        // the slowest ones are not lost from the figures.
        TesselTest::waitUntil([&] { return posted.empty(); }, 1000);
        // The filter is a local object and its callback refers to local variables, so it is taken
        // off before they go.
        field->removeEventFilter(&arrivals);
        return latencies;
    };
    // The list must not be empty, as the end iterator would be dereferenced; the assertions on the
    // sizes below come before the first use.
    const auto worst = [](const QList<double> &values) { return *std::max_element(values.begin(), values.end()); };

    // Measured before the first regeneration starts. These figures are printed for comparison, and
    // no bound rests on them.
    const Latencies idle = measure(1000);
    int regenerations = 0;
    const TesselObjectPtr sequence = m_doc.canvas().editedSequence();
    ASSERT_TRUE(sequence);
    QList<double> longestTurns;
    QElapsedTimer regenerating;
    qint64 waitedBefore = 0;
    QObject::connect(&engine, &LilyPondPreviewEngine::regenerationEnded, &pane, [&] {
        ++regenerations;
        // A thread that waited for a processor for a share of the regeneration had each of its turns
        // stretched by about that share: what is left is the engine's own.
        const double waitingShare = std::clamp(
            double(waited() - waitedBefore) / double(std::max<qint64>(1, regenerating.nsecsElapsed())), 0.0, 1.0);
        longestTurns.append(engine.lastMainThreadCost().longestTurnMilliseconds * (1 - waitingShare));
        // The next run starts from a fresh turn of the event loop, not from inside the signal, so
        // the engine has returned from ending this one. The clock and the wait are reset right
        // before it and cover that run alone.
        QTimer::singleShot(0, &pane, [&] {
            regenerating.restart();
            waitedBefore = waited();
            engine.regenerateNow(sequence, nullptr);
        });
    });
    // The first run is started by hand with the same bookkeeping; each later one is started by the
    // handler above.
    regenerating.restart();
    waitedBefore = waited();
    engine.regenerateNow(sequence, nullptr);
    const Latencies busy = measure(4000);
    // Breaks the chain, so that a run ending later adds nothing to the lists that are evaluated
    // now.
    QObject::disconnect(&engine, &LilyPondPreviewEngine::regenerationEnded, &pane, nullptr);
    ASSERT_FALSE(idle.wall.isEmpty());
    // A key every 20 ms for 4000 ms makes about 200, so at least half of them must have come
    // through for the figures to count.
    ASSERT_GT(busy.wall.size(), 100);
    ASSERT_FALSE(longestTurns.isEmpty());
    // Once sorted, the last entry is the worst turn and the one at half the size is the middle
    // one.
    std::sort(longestTurns.begin(), longestTurns.end());
    std::cout << "key latency, idle: worst " << worst(idle.wall) << " ms; while regenerating (" << regenerations
              << " regenerations, the engine's longest own turn " << longestTurns.back() << " ms): worst "
              << worst(busy.wall) << " ms, " << worst(busy.own) << " ms less the waits for a processor, over "
              << busy.wall.size() << " keys\n";
    // With fewer than two the engine would not have been regenerating back to back, and the
    // latencies would say little.
    EXPECT_GE(regenerations, 2);
    // The engine's own turns stay short. The bound is on all but the slowest twentieth of the keys,
    // less the waits for a processor, so that it holds on a machine loaded past its cores.
    QList<double> sorted = busy.own;
    std::sort(sorted.begin(), sorted.end());
    // With 200 keys the index is 190: that value and those below it are bounded, and the nine
    // slower ones may be anything.
    EXPECT_LT(sorted[qsizetype(sorted.size() * 0.95)], 16.7)
        << "worst " << worst(busy.own) << " ms, " << worst(busy.wall) << " ms on the wall clock";
    // Work left on the main thread would lengthen every regeneration's turn, the middle one included.
    EXPECT_LT(longestTurns[longestTurns.size() / 2], 16.7 * 2)
        << "the engine's longest turn, in the middle regeneration";
}

} // namespace

#include "NotationPreviewPaneTest.moc"
