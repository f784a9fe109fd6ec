/*
 * Replaces Qt's message handler for the object's lifetime and gathers the messages of one logging
 * category, dropping the others. The lines are static, shared by all captures and kept until
 * clear(), under a mutex because Qt may log from several threads.
 */
#pragma once

#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

#include <mutex>

/// Collects the lines logged under the Csound category while it lives.
class CsoundLogCapture
{
public:
    CsoundLogCapture() { previous = qInstallMessageHandler(&CsoundLogCapture::handle); }
    ~CsoundLogCapture() { qInstallMessageHandler(previous); }

    QStringList lines() const
    {
        std::lock_guard lock(mutex());
        return captured();
    }
    void clear()
    {
        std::lock_guard lock(mutex());
        captured().clear();
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static QStringList &captured()
    {
        static QStringList instance;
        return instance;
    }
    // Qt takes a plain function pointer, so this has to be static and can't reach members.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && qstrcmp(context.category, "de.dravolt.tessel.csound") == 0) {
            std::lock_guard lock(mutex());
            captured() << message;
        }
    }

    QtMessageHandler previous = nullptr;
};
