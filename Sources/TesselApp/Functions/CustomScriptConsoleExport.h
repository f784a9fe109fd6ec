/*
 * Forwards a script's console calls to the console of its run, each one after a checkpoint on the
 * run's control.
 */
#pragma once

#include "TesselApp/Functions/CustomScriptConsole.h"
#include "TesselApp/Functions/CustomScriptRunControl.h"

#include <QtCore/QObject>

#include <memory>

/// The native side of a run's "console": the prelude turns each argument into text first.
class CustomScriptConsoleExport : public QObject
{
    Q_OBJECT

public:
    // The console is kept by reference and must outlive this object; the control is shared.
    CustomScriptConsoleExport(CustomScriptConsole &console, std::shared_ptr<CustomScriptRunControl> control)
        : m_console(console)
        , m_control(std::move(control))
    { }

    Q_INVOKABLE void log(const QString &text)
    {
        // Comes before the append, so the line is stored only once the checkpoint has returned.
        m_control->checkpoint();
        m_console.appendLog(text);
    }
    Q_INVOKABLE void warn(const QString &text)
    {
        m_control->checkpoint();
        m_console.appendWarn(text);
    }
    Q_INVOKABLE void error(const QString &text)
    {
        m_control->checkpoint();
        m_console.appendError(text);
    }

private:
    CustomScriptConsole &m_console;
    std::shared_ptr<CustomScriptRunControl> m_control;
};
