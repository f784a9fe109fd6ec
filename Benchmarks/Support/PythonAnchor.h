#pragma once

#include <QtCore/QProcess>
#include <QtCore/QStringList>

#include <cstdio>
#include <map>
#include <string>

/// Runs a timing script with Debian's python3 and answers the "name seconds" lines it prints.
/// Anchors for the benchmarks: the script measures the reference implementation on the same
/// bytes in the same run. A failed script is reported on stdout and answers what it printed.
inline std::map<std::string, double> pythonTimings(const QString &script, const QStringList &arguments)
{
    std::map<std::string, double> result;
    QProcess python;
    python.start(QStringLiteral(TESSEL_SYSTEM_PYTHON), QStringList{QStringLiteral("-c"), script} + arguments);
    python.waitForFinished(900000);
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            result[fields[0].toStdString()] = fields[1].toDouble();
    }
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        std::printf("python anchor failed: %s\n", python.readAllStandardError().constData());
    for (const auto &[name, value] : result)
        std::printf("python %s: %.3f s\n", name.c_str(), value);
    return result;
}

/// What every plistlib timing script begins with: `best(f)`, the best of two runs of f in seconds,
/// or of as many as `SECONDS` takes when a script sets it; the result freed outside the timed part
/// as on our side.
inline constexpr char plistlibTimingPrelude[] = R"(
import plistlib, sys, time
SECONDS = 0.0
def best(f, runs=2):
    times = []
    started = time.perf_counter()
    while len(times) < runs or time.perf_counter() - started < SECONDS:
        t = time.perf_counter(); r = f(); times.append(time.perf_counter() - t)
        del r
    return min(times)
)";

/// The plistlib script both document benchmarks use: best of two loads and XML dumps of a file.
inline const char *plistlibLoadsDumpsScript()
{
    static const std::string script = std::string(plistlibTimingPrelude) + R"(
data = open(sys.argv[1], 'rb').read()
value = plistlib.loads(data)
print('loads', best(lambda: plistlib.loads(data)))
print('dumps', best(lambda: plistlib.dumps(value, fmt=plistlib.FMT_XML)))
)";
    return script.c_str();
}

/// The part of `plistlibBothFormsScript` after the prelude.
inline constexpr char plistlibBothFormsBody[] = R"(
xml = open(sys.argv[1], 'rb').read()
binary = open(sys.argv[2], 'rb').read()
value = plistlib.loads(open(sys.argv[3], 'rb').read() if len(sys.argv) > 3 else xml)
print('xmlLoad', best(lambda: plistlib.loads(xml)))
print('xmlSave', best(lambda: plistlib.dumps(value, fmt=plistlib.FMT_XML)))
print('binaryLoad', best(lambda: plistlib.loads(binary)))
print('binarySave', best(lambda: plistlib.dumps(value, fmt=plistlib.FMT_BINARY)))
)";

/// plistlib's best of two loads and dumps of an XML file (argument 1) and a binary file (argument 2):
/// "xmlLoad", "xmlSave", "binaryLoad", "binarySave". The dumps write the value of the XML file, or
/// of argument 3 when given (what a save of the opened file writes, where that holds less).
inline const char *plistlibBothFormsScript()
{
    static const std::string script = std::string(plistlibTimingPrelude) + plistlibBothFormsBody;
    return script.c_str();
}

/// As `plistlibBothFormsScript`, each figure the best of as many runs as take `seconds` (two at
/// least).
inline QString plistlibBothFormsScript(double seconds)
{
    return QString::fromLatin1(plistlibTimingPrelude) + QStringLiteral("SECONDS = %1\n").arg(seconds)
        + QString::fromLatin1(plistlibBothFormsBody);
}
