#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

/// Points HOME and XDG_DATA_HOME into the test's folder, so the Trash lies beside the files the
/// tests move and the user's own Trash is never touched.
class ScopedTrashHome
{
public:
    explicit ScopedTrashHome(const QString &home)
        : m_home(qgetenv("HOME"))
        , m_dataHome(qgetenv("XDG_DATA_HOME"))
        , m_hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        QDir().mkpath(home + QStringLiteral("/.local/share"));
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    }
    ~ScopedTrashHome()
    {
        qputenv("HOME", m_home);
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    ScopedTrashHome(const ScopedTrashHome &) = delete;
    ScopedTrashHome &operator=(const ScopedTrashHome &) = delete;

private:
    QByteArray m_home;
    QByteArray m_dataHome;
    bool m_hadDataHome;
};
