/*
 * Diverts the messages of one logging category into a shared list while at least one LogCapture
 * lives, and hands the rest to the handler installed before. Captures may nest: the first
 * constructor clears the list and installs the handler, the last destructor puts the earlier one
 * back.
 */
#include "ObjectModelTestSupport.h"

#include <QtCore/QMutex>

namespace ObjectModelTest {

namespace {
QMutex s_lock;
QStringList s_lines;
QtMessageHandler s_previous = nullptr;
int s_active = 0;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "de.dravolt.tessel.objectModel") == 0) {
        QMutexLocker lock(&s_lock);
        s_lines << message;
        return;
    }
    if (s_previous)
        s_previous(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&s_lock);
    if (s_active++ == 0) {
        s_lines.clear();
        s_previous = qInstallMessageHandler(capture);
    }
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&s_lock);
    if (--s_active == 0)
        qInstallMessageHandler(s_previous);
}

const QStringList &LogCapture::lines() const
{
    return s_lines;
}

} // namespace ObjectModelTest
