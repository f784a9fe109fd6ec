/*
 * Drives OneDocument, the policy that keeps a single document open, through its open, new, close
 * and recent-list paths. The policy works on a real DocumentController, while windows, questions,
 * alerts and file panels are scripted, so a test queues the answers first, starts a request and
 * then reads what was asked, shown and logged. Opening a file finishes on later turns of the event
 * loop, so those tests wait for the request to end or for a known number of log lines before they
 * check anything. The log is itself part of the tested behaviour: its lines show which steps ran,
 * in what order and when.
 */
#include "DocumentShellTestSupport.h"

#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Document/DocumentOpenSource.h>

#include <TesselCore/TCPropertyList.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cmath>

using namespace ShellTesting;
using CloseAnswer = DocumentWindowPresenter::CloseAnswer;

namespace {

// Matches a time such as "0.512s"; a different number of decimals fails the line.
const QString timePattern = QStringLiteral("\\d+\\.\\d{3}s");

// Each pattern must match its whole line, so extra text at either end is a failure. Callers have
// to escape literal text such as paths, since the patterns are regular expressions.
void expectLines(const QStringList &lines, const QStringList &patterns)
{
    // The assertion leaves this helper when the counts differ, which keeps the loop below from
    // indexing past the shorter list; the calling test goes on.
    ASSERT_EQ(lines.size(), patterns.size()) << lines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(patterns[i]));
        EXPECT_TRUE(pattern.match(lines[i]).hasMatch())
            << "line " << i << ": " << lines[i].toStdString() << "\n   does not match " << patterns[i].toStdString();
    }
}

} // namespace

class OneDocumentTest : public ShellTest
{
protected:
    // Being a member, it is built before SetUp and destroyed after TearDown, so it captures for
    // the whole life of the controller and the policy.
    OpenLogCapture log;
};

// MARK: The open sequence and its log lines

TEST_F(OneDocumentTest, OpenLogsItsStepsWithTimesToThreeDecimals)
{
    const QString good = writeDocument(QStringLiteral("Piece.tessel"), 2);
    const qint64 goodSize = QFileInfo(good).size();
    const QString missing = m_folder.filePath(QStringLiteral("Missing.tessel"));
    // The path holds at least the dot of its extension, which unescaped would match any character.
    const QString escaped = QStringLiteral("open ") + QRegularExpression::escape(good);
    const QString escapedMissing = QStringLiteral("open ") + QRegularExpression::escape(missing);

    one->open(good);
    // The open returns before its work is done; the fourth line, "opened after", marks its end.
    ASSERT_TRUE(waitUntil([&] { return log.linesFor(good).size() == 4; }));
    expectLines(log.linesFor(good),
        {escaped + QStringLiteral(": another document open: false"),
            escaped + QStringLiteral(": settled, ") + QString::number(goodSize) + QStringLiteral(" bytes, after ")
                + timePattern,
            escaped + QStringLiteral(": close step done after ") + timePattern,
            escaped + QStringLiteral(": opened after ") + timePattern});
    // Both times count from the start of the request, so their difference is the length of the
    // close step alone.
    EXPECT_LT(secondsIn(log.linesFor(good)[2]) - secondsIn(log.linesFor(good)[1]), 0.1)
        << "nothing was open, so the close step is immediate";
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("Piece.tessel")});
    EXPECT_EQ(controller->documents().first()->document().model().objects().size(), 2u);
    EXPECT_EQ(controller->recentDocumentPaths().value(0), good) << "an open goes on the recent list";

    // A failed read is logged as -1 bytes and the open still goes ahead; it fails with no retry,
    // before the open document is asked to close.
    one->open(missing);
    // Three lines, not four: the read fails first, so no close step is logged.
    ASSERT_TRUE(waitUntil([&] { return log.linesFor(missing).size() == 3; }));
    expectLines(log.linesFor(missing),
        {escapedMissing + QStringLiteral(": another document open: true"),
            escapedMissing + QStringLiteral(": settled, -1 bytes, after ") + timePattern,
            escapedMissing + QStringLiteral(" failed after ") + timePattern
                + QStringLiteral(" \\(another document was open: true, will retry: false\\): .*no such file.*")});
    ASSERT_EQ(presenter.alerts.size(), 1);
    EXPECT_EQ(presenter.alerts[0].text, QStringLiteral("The document \"Missing.tessel\" could not be opened."));
    EXPECT_EQ(presenter.alerts[0].informativeText,
        QStringLiteral("The file \u201CMissing.tessel\u201D could not be opened because there is no such file."));
    EXPECT_FALSE(DocumentOpenSource::url(QStringLiteral("Missing.tessel"))) << "the note is cleared after the open";
}

// Identical bytes are opened once through the controller and once through the policy, and the
// resulting models and notices are compared. The first run supplies the expected values, so the
// test does not spell out what a repaired value looks like.
TEST_F(OneDocumentTest, AnOpenReadOnAWorkerGivesWhatTheDirectReadGives)
{
    // The file is read into a model on a worker; the values it repairs are noted all the same.
    const TCDictionary event{{"type", "TesselObject"}, {"id", "E1"}, {"name", "e1"}, {"date", TCValue(TCDate{1e6})},
        {"start", TCValue(0.0)},
        {"duration", TCValue(0.5)}, {"frequency", TCValue(std::nan(""))}, {"subObjects", TCValue(TCArray())}};
    // The NaN frequency is the odd value in this event. The assertion on the notice further down
    // makes sure that reading it was reported, as otherwise the comparison could pass with nothing
    // repaired.
    const QByteArray bytes = TCPropertyList::writeXML(TCValue(TCDictionary{{"objects", TCValue(TCArray{TCValue(event)})}}));
    const QString viaWorker = m_folder.write(QStringLiteral("Worker.tessel"), bytes);
    const QString direct = m_folder.write(QStringLiteral("Direct.tessel"), bytes);

    DocumentRecord *read = openDirectly(direct);
    ASSERT_NE(read, nullptr);
    // The model and the notice are taken into locals because the record is closed before they are
    // compared.
    const TCDictionary expected = read->document().model().rootDictionary();
    const std::optional<QString> notice = read->document().notices().functionNotice();
    ASSERT_TRUE(notice && notice->contains(QStringLiteral("Direct.tessel"))) << notice.value_or(QString()).toStdString();
    // Closed so that the next open starts with no document and a count of one can mean only the
    // new one.
    controller->close(*read);

    one->open(viaWorker);
    ASSERT_TRUE(waitUntil([&] { return !one->isRequestRunning() && controller->documents().size() == 1; }));
    TesselDocument &opened = controller->documents().first()->document();
    EXPECT_EQ(opened.model().rootDictionary(), expected);
    // The notice names its file, so the name is swapped before the texts are compared; the rest
    // must be the same.
    EXPECT_EQ(opened.notices().functionNotice(),
        QString(*notice).replace(QStringLiteral("Direct.tessel"), QStringLiteral("Worker.tessel")));
}

TEST_F(OneDocumentTest, OnlyAFirstUnreadableFailureIsRetriedHalfASecondLater)
{
    // What follows the first failure: the file is mended and the second read succeeds, the second
    // read fails as well, or the first failure is final.
    enum class Second { fixed, stillBroken, noRetry };
    struct Case
    {
        const char *name;
        QByteArray firstBytes;
        bool directory;
        Second second;
        QString informativeStart;
    };
    // The expected detail quotes the size and the start of the contents: "not a document" is 14
    // bytes long.
    const QList<Case> cases{
        {"damaged, then whole", "not a document", false, Second::fixed, {}},
        {"damaged twice", "not a document", false, Second::stillBroken,
            QStringLiteral("Tessel could not read the document's contents (14 bytes, beginning \"not a document\")")},
        {"a folder", {}, true, Second::stillBroken, QStringLiteral("Tessel was handed no file contents")},
        {"no file", {}, false, Second::noRetry, QStringLiteral("The file \u201C")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_folder.filePath(QStringLiteral("Case%1.tessel").arg(++n));
        // A directory gives a path that exists but has no contents to read. When neither branch
        // runs, nothing is created and the open meets a missing file.
        if (c.directory)
            ASSERT_TRUE(QDir().mkpath(path));
        else if (!c.firstBytes.isEmpty())
            m_folder.write(QFileInfo(path).fileName(), c.firstBytes);
        const QByteArray whole = documentBytes(3);
        // The hook runs while the "will retry: true" line is being logged, which places the
        // rewrite after the first failure and before the second read, with no timing guess.
        log.onLine = [&](const QString &line) {
            // Mended between the attempts, so only a fresh second read can see it.
            if (c.second == Second::fixed && line.startsWith(QStringLiteral("open ") + path)
                && line.contains(QStringLiteral("will retry: true")))
                m_folder.write(QFileInfo(path).fileName(), whole);
        };
        // The presenter is shared by all cases, so alerts from the case before would spoil the
        // counts below.
        presenter.alerts.clear();
        QElapsedTimer clock;
        clock.start();
        one->open(path);
        ASSERT_TRUE(waitUntil([&] { return !one->isRequestRunning(); }, 10000));
        const qint64 took = clock.elapsed();
        // The hook refers to this iteration's path and bytes, so it must be gone before they go
        // out of scope.
        log.onLine = {};

        QStringList settled;
        QStringList failed;
        // Each read logs one "settled" line and each failure one "failed after" line, so the two
        // counts tell how many attempts were made and how many of them failed.
        for (const QString &line : log.linesFor(path)) {
            if (line.contains(QStringLiteral(": settled, ")))
                settled.append(line);
            if (line.contains(QStringLiteral(" failed after ")))
                failed.append(line);
        }
        switch (c.second) {
        case Second::fixed:
            ASSERT_EQ(settled.size(), 2);
            // The leading space stops a longer number that ends in the same digits from matching.
            EXPECT_TRUE(settled[1].contains(QStringLiteral(" %1 bytes").arg(whole.size()))) << settled[1].toStdString();
            // A clock restarted for the second attempt would show a time near zero here.
            EXPECT_GE(secondsIn(settled[1]), 0.5) << "times count from the start of the request";
            EXPECT_EQ(failed.size(), 1);
            EXPECT_TRUE(presenter.alerts.isEmpty());
            EXPECT_TRUE(log.linesFor(path).last().contains(QStringLiteral(": opened after ")));
            EXPECT_EQ(displayNames(), QStringList{QFileInfo(path).fileName()});
            EXPECT_GE(took, 500);
            break;
        case Second::stillBroken:
            ASSERT_EQ(settled.size(), 2);
            ASSERT_EQ(failed.size(), 2);
            EXPECT_TRUE(failed[0].contains(QStringLiteral("will retry: true")));
            EXPECT_TRUE(failed[1].contains(QStringLiteral("will retry: false")));
            EXPECT_GE(secondsIn(failed[1]), 0.5);
            ASSERT_EQ(presenter.alerts.size(), 1);
            EXPECT_EQ(presenter.alerts[0].text,
                QStringLiteral("The document \"%1\" could not be opened.").arg(QFileInfo(path).fileName()));
            EXPECT_TRUE(presenter.alerts[0].informativeText.startsWith(c.informativeStart))
                << presenter.alerts[0].informativeText.toStdString();
            // No document was open, so once the last failure has been presented an untitled one
            // takes the empty place.
            EXPECT_EQ(displayNames(), QStringList{QStringLiteral("Untitled")}) << "what the start-up shows";
            break;
        case Second::noRetry:
            EXPECT_EQ(settled.size(), 1);
            EXPECT_EQ(failed.size(), 1);
            EXPECT_EQ(presenter.alerts.size(), 1);
            // Below the half-second delay, so a request that had waited for a retry could not
            // pass.
            EXPECT_LT(took, 450) << "presented at once";
            // Longer than the retry delay, so a late second attempt would have added lines to the
            // three of the first: the opening line, "settled" and "failed after".
            DocumentTesting::spin(700);
            EXPECT_EQ(log.linesFor(path).size(), 3) << "and never tried again";
            break;
        }
        for (DocumentRecord *record : controller->documents())
            controller->close(*record);
    }
}

// MARK: Closing before opening

TEST_F(OneDocumentTest, TheCloseSweepAsksInOrderAndStopsAtTheFirstRefusal)
{
    // The answers are used up in the order the questions come; the other two lists hold the
    // questions expected and the documents still open afterwards.
    struct Case
    {
        const char *name;
        std::deque<CloseAnswer> answers;
        QStringList asked;
        QStringList left;
    };
    // In the first case A.tessel is discarded and closed, then Untitled refuses and is all that
    // stays. In the second, A.tessel refuses, so Untitled is not even asked and both stay.
    const QList<Case> cases{
        {"first discards, second refuses", {CloseAnswer::discard, CloseAnswer::cancel},
            {QStringLiteral("ask:A.tessel"), QStringLiteral("ask:Untitled")}, {QStringLiteral("Untitled")}},
        {"first refuses", {CloseAnswer::cancel}, {QStringLiteral("ask:A.tessel")},
            {QStringLiteral("A.tessel"), QStringLiteral("Untitled")}},
    };
    const QString a = writeDocument(QStringLiteral("A.tessel"));
    const QString c = writeDocument(QStringLiteral("C.tessel"));
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        for (DocumentRecord *record : controller->documents())
            controller->close(*record);
        // Two documents: one opened by the controller directly, as a file handed to the application is.
        DocumentRecord *first = openDirectly(a);
        ASSERT_NE(first, nullptr);
        // The fixture leaves the presenter's oneDocument null, so showing this window does not
        // report it to the policy, which would otherwise close the first document.
        DocumentRecord &second = controller->newDocument();
        markEdited(first);
        markEdited(&second);
        // Drops the calls made while setting up, so what is recorded from here on belongs to the
        // request.
        presenter.calls.clear();
        presenter.answers = test.answers;

        one->open(c);
        ASSERT_TRUE(waitUntil([&] { return !one->isRequestRunning(); }));
        QStringList asked;
        for (const QString &call : presenter.calls) {
            if (call.startsWith(QStringLiteral("ask:")))
                asked.append(call);
        }
        EXPECT_EQ(asked, test.asked);
        EXPECT_EQ(displayNames(), test.left) << "nothing is opened after a refusal";
        EXPECT_TRUE(log.linesFor(c).last().contains(QStringLiteral(": close step cancelled after ")));
        EXPECT_FALSE(presenter.calls.contains(QStringLiteral("show:C.tessel")));
        EXPECT_TRUE(presenter.alerts.isEmpty()) << "a refusal ends the request quietly";
    }
    // Questions are not cleared between the cases, so the first entry is the one from the first
    // case.
    EXPECT_EQ(presenter.questions.value(0), QStringLiteral("Save the changes to \"A.tessel\" before closing?"));
}

TEST_F(OneDocumentTest, SaveInTheCloseQuestionSavesAnUntitledDocumentThroughSaveAs)
{
    const QString c = writeDocument(QStringLiteral("C.tessel"));
    struct Case
    {
        const char *name;
        // The path chosen in the save panel, or no value when the panel is cancelled.
        std::optional<QString> panelAnswer;
        bool opened;
    };
    // The chosen name has no extension; the check for Song.tessel below shows that saving adds it.
    const QList<Case> cases{
        {"saved", m_folder.filePath(QStringLiteral("Song")), true},
        {"panel cancelled", std::nullopt, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        for (DocumentRecord *record : controller->documents())
            controller->close(*record);
        DocumentRecord &untitled = controller->newDocument();
        markEdited(&untitled);
        // The document has no file yet, so answering with save has to go through the save panel
        // before the close can go on.
        presenter.answers = {CloseAnswer::save};
        panels.saveRequests.clear();
        panels.saveAnswers = {test.panelAnswer};

        one->open(c);
        ASSERT_TRUE(waitUntil([&] { return !one->isRequestRunning(); }));
        ASSERT_EQ(panels.saveRequests.size(), 1);
        EXPECT_EQ(panels.saveRequests[0].proposedName, QStringLiteral("Untitled.tessel"));
        EXPECT_EQ(panels.saveRequests[0].nameFilters, QStringList{DocumentController::documentNameFilter()});
        if (test.opened) {
            EXPECT_TRUE(QFileInfo(m_folder.filePath(QStringLiteral("Song.tessel"))).isFile());
            EXPECT_EQ(displayNames(), QStringList{QStringLiteral("C.tessel")});
        } else {
            // A cancelled panel counts as a refused close: the untitled document stays and
            // C.tessel is not opened.
            EXPECT_EQ(displayNames(), QStringList{QStringLiteral("Untitled")});
        }
    }
}

TEST_F(OneDocumentTest, NewAfterARefusedCloseMakesNothing)
{
    DocumentRecord *a = openDirectly(writeDocument(QStringLiteral("A.tessel")));
    markEdited(a);
    presenter.answers = {CloseAnswer::cancel};
    // No wait is needed, as the scripted answer arrives inside the call and the request has ended
    // when it returns.
    one->newDocument();
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("A.tessel")});
    EXPECT_FALSE(one->isRequestRunning());

    // The refusal left the same edited document open, so it is asked a second time; now it closes
    // and the new one takes its place.
    presenter.answers = {CloseAnswer::discard};
    one->newDocument();
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("Untitled")});
    EXPECT_TRUE(presenter.calls.contains(QStringLiteral("close:A.tessel")));
}

// MARK: The file that is open already, and the Open panel

TEST_F(OneDocumentTest, OpeningTheOpenFileOnlyBringsItForward)
{
    const QString a = writeDocument(QStringLiteral("A.tessel"));
    one->open(a);
    ASSERT_TRUE(waitUntil([&] { return controller->documents().size() == 1 && !one->isRequestRunning(); }));
    // An edited document would bring up a question if it were closed, so an empty question list at
    // the end proves that no close was tried.
    markEdited(controller->documents().first());
    const qsizetype linesBefore = log.lines().size();
    presenter.calls.clear();

    one->open(a);
    // The same file spelled differently; comparing the plain strings would take it for another
    // file and start a real open.
    one->open(m_folder.path() + QStringLiteral("/./A.tessel"));
    // Gives queued work a chance to run, since there is no event to wait for when nothing should
    // happen.
    DocumentTesting::spin(50);
    EXPECT_EQ(presenter.calls, (QStringList{QStringLiteral("front:A.tessel"), QStringLiteral("front:A.tessel")}));
    EXPECT_EQ(log.lines().size(), linesBefore) << "nothing is logged";
    EXPECT_TRUE(presenter.questions.isEmpty()) << "nothing is closed";
}

TEST_F(OneDocumentTest, TheOpenPanelOpensTheFirstChosenFileOnly)
{
    const QString b = writeDocument(QStringLiteral("B.tessel"));
    const QString c = writeDocument(QStringLiteral("C.tessel"));
    // One answer for each showing of the panel: two files the first time, then an empty list,
    // which stands for a cancelled panel.
    panels.openAnswers = {{b, c}, {}};
    one->openDocument();
    ASSERT_TRUE(waitUntil([&] { return !one->isRequestRunning(); }));
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("B.tessel")});
    EXPECT_TRUE(log.linesFor(c).isEmpty());
    ASSERT_EQ(panels.openRequests.size(), 1);
    // The panel still allows several files, although one is opened; the second choice leaves no
    // trace in the log.
    EXPECT_TRUE(panels.openRequests[0].allowsMultipleFiles);

    const qsizetype linesBefore = log.lines().size();
    one->openDocument(); // cancelled
    EXPECT_EQ(log.lines().size(), linesBefore);
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("B.tessel")});
}

// MARK: The window's show hook and the end of the application

TEST_F(OneDocumentTest, AShownWindowClosesEveryOtherDocument)
{
    openDirectly(writeDocument(QStringLiteral("A.tessel")));
    DocumentRecord &b = controller->newDocument();
    SignalCount launched(one.get(), &OneDocument::hasLaunchedChanged);
    // Called by hand, as the fixture's presenter does not report its windows. A.tessel is
    // unedited, so it closes without a question.
    one->documentWindowShown(&b);
    EXPECT_FALSE(one->hasLaunched()) << "the hook runs on a later turn";
    ASSERT_TRUE(waitUntil([&] { return one->hasLaunched(); }));
    EXPECT_EQ(launched.count(), 1);
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("Untitled")});

    // An edited one that refuses stays, quietly; a hook without a document closes nothing.
    DocumentRecord *c = openDirectly(writeDocument(QStringLiteral("C.tessel")));
    markEdited(c);
    presenter.answers = {CloseAnswer::cancel};
    // The hook runs again for the untitled document, so this time C.tessel is the one asked to
    // close.
    one->documentWindowShown(&b);
    // hasLaunched is already true and cannot signal that this second hook has run, so the test
    // spins for a moment.
    DocumentTesting::spin(30);
    EXPECT_EQ(displayNames(), (QStringList{QStringLiteral("Untitled"), QStringLiteral("C.tessel")}));
    EXPECT_TRUE(presenter.alerts.isEmpty());
    one->documentWindowShown(nullptr);
    DocumentTesting::spin(30);
    EXPECT_EQ(controller->documents().size(), 2);
    // The later hooks do not announce the launch again.
    EXPECT_EQ(launched.count(), 1);

    // A hook that runs after its document was closed keeps nothing, so it closes nothing either.
    for (DocumentRecord *record : controller->documents())
        controller->close(*record);
    DocumentRecord &d = controller->newDocument();
    one->documentWindowShown(&d);
    controller->close(d);
    // This document is open when the hook for the closed one runs, and would be lost if the hook
    // closed everything but its own.
    controller->newDocument();
    DocumentTesting::spin(30);
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("Untitled")});
}

TEST_F(OneDocumentTest, NoDocumentLeftOnlyWhenNoRequestRuns)
{
    // Counts the signal through the whole test; it may be sent when the last document goes while
    // no request is running.
    SignalCount left(one.get(), &OneDocument::noDocumentLeft);
    const QString a = writeDocument(QStringLiteral("A.tessel"));
    const QString b = writeDocument(QStringLiteral("B.tessel"));
    one->open(a);
    ASSERT_TRUE(waitUntil([&] { return !one->isRequestRunning(); }));
    // Between closing A.tessel and showing B.tessel no document is open, yet the running request
    // must keep the signal back.
    one->open(b); // closes A on the way
    ASSERT_TRUE(waitUntil([&] { return !one->isRequestRunning(); }));
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("B.tessel")});
    EXPECT_EQ(left.count(), 0);

    // A failed open keeps the open document.
    presenter.holdAlerts = true;
    one->open(m_folder.filePath(QStringLiteral("Gone.tessel")));
    // Waits for the alert and not for the end of the request, because the held dismissal has not
    // run yet.
    ASSERT_TRUE(waitUntil([&] { return presenter.alerts.size() == 1; }));
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("B.tessel")});
    presenter.heldDismissal();
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("B.tessel")});
    EXPECT_EQ(left.count(), 0);

    // With none open, as at a start-up handed a damaged file, it leaves what the start-up shows.
    controller->close(*controller->documents().first());
    // No request is running, so closing the last document sends the signal at once.
    EXPECT_EQ(left.count(), 1);
    one->open(m_folder.filePath(QStringLiteral("Gone.tessel")));
    ASSERT_TRUE(waitUntil([&] { return presenter.alerts.size() == 2; }));
    // The untitled document comes with the dismissal, so none is open while the alert is showing.
    EXPECT_TRUE(controller->documents().isEmpty());
    presenter.heldDismissal();
    EXPECT_EQ(displayNames(), QStringList{QStringLiteral("Untitled")});
    EXPECT_EQ(left.count(), 1) << "never without a document";

    // With the failed request over, closing the last document counts again.
    controller->close(*controller->documents().first());
    EXPECT_EQ(left.count(), 2);
}

// The damaged file is read before the open document is asked to close, so a failure ends the
// request with the edited document untouched.
TEST_F(OneDocumentTest, ADamagedFileCostsTheOpenDocumentNothing)
{
    const QByteArray whole = documentBytes(3);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", whole.left(whole.size() / 2)},
        {"empty", {}},
        {"garbage", QByteArray("\x01\x7fgarbage\xff\xfe", 12)},
    };
    DocumentRecord *work = openDirectly(writeDocument(QStringLiteral("Work.tessel")));
    ASSERT_NE(work, nullptr);
    markEdited(work);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = m_folder.write(QString::fromLatin1(c.name) + QStringLiteral(".tessel"), c.bytes);
        presenter.alerts.clear();
        // Assigned afresh in each round, since an answer nobody asked for stays in the queue.
        presenter.questions.clear();
        // Were it asked, the open document's changes would be thrown away.
        presenter.answers = {CloseAnswer::discard};
        one->open(damaged);
        // The longer limit leaves room for an unreadable file to be tried a second time.
        ASSERT_TRUE(waitUntil([&] { return !one->isRequestRunning(); }, 10000));
        EXPECT_TRUE(presenter.questions.isEmpty()) << "the open document is not asked to close";
        ASSERT_EQ(presenter.alerts.size(), 1);
        EXPECT_EQ(presenter.alerts[0].text,
            QStringLiteral("The document \"%1.tessel\" could not be opened.").arg(QString::fromLatin1(c.name)));
        EXPECT_EQ(displayNames(), QStringList{QStringLiteral("Work.tessel")});
        EXPECT_TRUE(controller->documents().first()->isEdited()) << "its changes are still there";
        // The log confirms it from the other side: the request never reached its close step.
        EXPECT_FALSE(log.linesFor(damaged).join(u'\n').contains(QStringLiteral("close step")));
    }
}

// MARK: Rules

TEST(OneDocumentRules, ProposedSaveName)
{
    const std::optional<QString> none;
    const QString placeholder = QStringLiteral("Untitled.tessel");
    struct Case
    {
        // The name in the panel, the document's display name, its file path and the expected
        // proposal, where no value means that nothing is proposed.
        QString panel;
        std::optional<QString> display;
        std::optional<QString> path;
        std::optional<QString> expected;
    };
    // The placeholder is proposed for a document without a path when the panel is empty or shows
    // the display name, with or without ".tessel". A typed name such as "My Piece" is left alone,
    // and so is "Untitled 2.tessel", as a partial match is not enough. With no display name,
    // "Untitled" in the panel has nothing to match. A document that has a path gets no proposal,
    // even with an empty panel.
    const QList<Case> cases{
        {QString(), QStringLiteral("Untitled"), none, placeholder},
        {QString(), none, none, placeholder},
        {QStringLiteral("Untitled"), QStringLiteral("Untitled"), none, placeholder},
        {QStringLiteral("Untitled.tessel"), QStringLiteral("Untitled"), none, placeholder},
        {QStringLiteral("Untitled"), none, none, none},
        {QStringLiteral("My Piece"), QStringLiteral("Untitled"), none, none},
        {QStringLiteral("Untitled 2.tessel"), QStringLiteral("Untitled"), none, none},
        {QStringLiteral("Piece.tessel"), QStringLiteral("Piece.tessel"), QStringLiteral("/songs/Piece.tessel"), none},
        {QString(), QStringLiteral("Piece.tessel"), QStringLiteral("/songs/Piece.tessel"), none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.panel.toStdString());
        EXPECT_EQ(OneDocument::proposedSaveName(c.panel, c.display, c.path), c.expected);
    }
}

TEST(OneDocumentRules, OnlyTheCorruptFileCodeOfTheDocumentDomainIsUnreadable)
{
    // Domain and code must both match: 260 in the same domain fails, and so does 259 in another
    // domain.
    EXPECT_TRUE(OneDocument::isUnreadable(TesselError(TesselDocumentErrorDomain, 259, QStringLiteral("x"))));
    EXPECT_FALSE(OneDocument::isUnreadable(TesselError(TesselDocumentErrorDomain, 260, QStringLiteral("x"))));
    EXPECT_FALSE(
        OneDocument::isUnreadable(TesselError(QStringLiteral("de.dravolt.tessel.core"), 259, QStringLiteral("x"))));
    EXPECT_FALSE(OneDocument::isUnreadable(TesselError()));
}

// MARK: Recent documents

TEST_F(OneDocumentTest, RecentListWaitsForTheFirstWindowAndPublishesOnlyChanges)
{
    const QString a = writeDocument(QStringLiteral("A.tessel"));
    const QString b = writeDocument(QStringLiteral("B.tessel"));
    // Noted before the launch, so the list has something to hold back and the empty result below
    // means something.
    controller->noteNewRecentDocument(a);
    RecentDocuments &recent = one->recentDocuments();
    SignalCount published(&recent, &RecentDocuments::pathsChanged);

    // Both ways of refreshing are tried, the direct one and the queued one, as both must hold back
    // until the launch.
    recent.refresh();
    recent.queueRefresh();
    DocumentTesting::spin(20);
    EXPECT_TRUE(recent.paths().isEmpty()) << "nothing is fetched before the first window";
    EXPECT_EQ(published.count(), 0);

    // A null document still counts as the first window: it launches the application and closes
    // nothing.
    one->documentWindowShown(nullptr);
    ASSERT_TRUE(waitUntil([&] { return one->hasLaunched(); }));
    // The launch itself fetches the list; no refresh was called after it.
    EXPECT_EQ(recent.paths(), QStringList{a});
    EXPECT_EQ(published.count(), 1);
    recent.refresh();
    recent.queueRefresh();
    DocumentTesting::spin(20);
    EXPECT_EQ(published.count(), 1) << "an unchanged list publishes nothing";

    controller->noteNewRecentDocument(b);
    // The call returns before anything is published, so the count is still 1 on the next line and
    // reaches 2 on a later turn.
    recent.queueRefresh();
    EXPECT_EQ(published.count(), 1) << "queued";
    ASSERT_TRUE(waitUntil([&] { return published.count() == 2; }));
    // The newest path comes first.
    EXPECT_EQ(recent.paths(), (QStringList{b, a}));

    controller->clearRecentDocuments();
    // A direct refresh has done its work when it returns, so nothing is waited for; going from two
    // paths to none is a change and is published.
    recent.refresh();
    EXPECT_TRUE(recent.paths().isEmpty());
    EXPECT_EQ(published.count(), 3);
}
