/*
 * Checks the scripting commands that bring files into a document: panels.answerNext queues paths
 * for the file panel guard, pool.addFiles adds files directly, and video.questions tells what
 * videos wait for. The fixture links a new document first, and the tests compare each reply with
 * that document's model, its notices and the guard's state. Panel service and guard state belong
 * to the process, so the panel test puts the service back and clears the state.
 */
#include "ScriptingDocumentTestSupport.h"

#include <TesselApp/Document/DocumentNotices.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Scripting/ScriptingFilePanelGuard.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

using namespace ScriptingTesting;

namespace {

class ScriptingImportCommandsTest : public ScriptingDocumentTest
{
protected:
    void SetUp() override
    {
        ScriptingDocumentTest::SetUp();
        doc = &newLinkedDocument();
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when it goes out of scope on return, so its bytes are written out
        // before a command reads the path.
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder;
    TesselDocument *doc = nullptr;
};

} // namespace

TEST_F(ScriptingImportCommandsTest, PanelAnswersAreRefusedUnguardedAndReplaceTheQueue)
{
    FilePanelService *previous = FilePanelService::installed();
    // An earlier test in the same process may have installed the guard, and then the refusal can
    // no longer be seen, so it is checked only when the guard is absent.
    if (!ScriptingFilePanelGuard::isInstalled()) {
        // The guard test comes first: even without "path" the refusal names the guard.
        EXPECT_EQ(failure(QStringLiteral("panels.answerNext")).toStdString(), "-32000 File panels are not guarded");
        ScriptingFilePanelGuard::install();
    }
    ScriptingFilePanelGuard::state() = {};
    // The number in "also" is skipped and the rest kept. "~/b" counts as a relative path: from
    // /work it would become "/work/~/b".
    EXPECT_EQ(text(result(QStringLiteral("panels.answerNext"),
                  QStringLiteral(R"({"path":"/tmp/first.ly","also":["/tmp/a",3,"~/b"]})"))),
        R"({"answering":true})");
    EXPECT_EQ(ScriptingFilePanelGuard::state().nextAnswer, QStringLiteral("/tmp/first.ly"));
    EXPECT_EQ(ScriptingFilePanelGuard::state().nextAlsoAnswers,
        (QStringList{QStringLiteral("/tmp/a"), QDir::current().absoluteFilePath(QStringLiteral("~/b"))}))
        << "no tilde expansion for panels";
    // An "also" that is not an array counts as none, and the extra paths of the call before do not
    // linger.
    result(QStringLiteral("panels.answerNext"), QStringLiteral(R"({"path":"/tmp/second.ly","also":"x"})"));
    EXPECT_EQ(ScriptingFilePanelGuard::state().nextAnswer, QStringLiteral("/tmp/second.ly"));
    EXPECT_TRUE(ScriptingFilePanelGuard::state().nextAlsoAnswers.isEmpty());
    // The first six characters are exactly the code, so the wording of the message is left open.
    EXPECT_EQ(
        failure(QStringLiteral("panels.answerNext"), QStringLiteral(R"({"path":4})")).left(6).toStdString(), "-32602");
    ScriptingFilePanelGuard::state() = {};
    FilePanelService::install(previous);
}

TEST_F(ScriptingImportCommandsTest, AddingFilesAnswersTheNewIdsAndLeavesTheFolderNotice)
{
    EXPECT_EQ(failure(QStringLiteral("pool.addFiles"), QStringLiteral(R"({"paths":"/tmp/x.txt"})")).toStdString(),
        "-32602 'paths' must be an array");
    EXPECT_EQ(failure(QStringLiteral("pool.addFiles")).toStdString(), "-32602 'paths' must be an array");
    EXPECT_EQ(text(result(QStringLiteral("pool.addFiles"), QStringLiteral(R"({"paths":[]})"))), "[]");

    const QString notes = write(QStringLiteral("notes.txt"), "some words\n");
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("inner")));
    // Three elements give one id: the number is skipped, and the folder is refused with a notice
    // while the text file beside it is still added.
    const ScriptValue ids = result(QStringLiteral("pool.addFiles"),
        QStringLiteral(R"({"paths":["%1",7,"%2"]})").arg(notes, folder.filePath(QStringLiteral("inner"))));
    ASSERT_EQ(ids.arrayElements()->size(), 1u) << text(ids);
    ASSERT_EQ(doc->model().objects().size(), 1u);
    EXPECT_EQ(ids, ScriptValue(ScriptValue::Array{ScriptValue(doc->model().objects().front()->uuid())}));
    EXPECT_TRUE(doc->notices().functionNotice().has_value()) << "the folder is named in the notice";
    EXPECT_EQ(text(result(QStringLiteral("objects.selected"))), text(ids)) << "the new objects are selected";

    // Paths that name no readable regular file contribute no id and no object.
    EXPECT_EQ(text(result(QStringLiteral("pool.addFiles"),
                  QStringLiteral(R"({"paths":["/nonexistent","","~/nothing-here-%1","/dev/zero","/proc/self/mem"]})")
                      .arg(QFileInfo(folder.path()).fileName()))),
        "[]");
    EXPECT_EQ(doc->model().objects().size(), 1u);
}

TEST_F(ScriptingImportCommandsTest, WithoutVideosTheQuestionsAreEmpty)
{
    // The reply keeps its full shape when there is nothing to tell: empty lists, an empty object
    // for the errors and 0 bytes.
    EXPECT_EQ(text(result(QStringLiteral("video.questions"))),
        R"({"arriving":[],"audio":[],"cache":[],"cacheBytes":0,"errors":{},"extracting":[],"generating":[],)"
        R"("waitingForAudio":[],"waitingForCache":[],"withCache":[]})");
}
