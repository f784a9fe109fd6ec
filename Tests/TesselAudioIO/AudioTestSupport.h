#pragma once

// Helpers of the audio tests: float buffers as bytes, fixtures written by Debian's python3, and
// guards for the process-wide settings of the plane allocator.

#include <TesselAudioIO/TesselSTFT.h>
#include <TesselAudioIO/TesselSTFTPlane.h>

#include "TesselTestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace AudioTest {

inline QByteArray bytesOf(const std::vector<float> &values)
{
    return QByteArray(reinterpret_cast<const char *>(values.data()), static_cast<qsizetype>(values.size() * 4));
}

inline std::vector<float> floatsOf(QByteArrayView bytes)
{
    std::vector<float> values(static_cast<std::size_t>(bytes.size()) / 4);
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

inline std::vector<float> readFloats(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return floatsOf(file.readAll());
}

/// Runs a python3 script (Debian's, with numpy) and fails the test with its output when it fails.
inline void expectPython(const QString &script, const QStringList &arguments = {})
{
    const TesselTest::ProgramResult result = TesselTest::runPython(script, arguments, {}, 120000);
    EXPECT_TRUE(result.succeeded()) << result.describe();
}

/// Sets TesselSTFT::mappedPlaneThreshold for one test.
class ThresholdGuard
{
public:
    explicit ThresholdGuard(std::uint64_t threshold)
        : m_saved(TesselSTFT::mappedPlaneThreshold.load())
    {
        TesselSTFT::mappedPlaneThreshold = threshold;
    }
    ~ThresholdGuard() { TesselSTFT::mappedPlaneThreshold = m_saved; }

private:
    std::uint64_t m_saved;
};

/// Points the plane folder at `base` (as XDG_CACHE_HOME) and optionally replaces the free-space
/// query, for one test.
class PlaneFolderGuard
{
public:
    explicit PlaneFolderGuard(const QString &base, TesselSTFTPlane::FreeSpaceQuery query = {})
        : m_hadValue(qEnvironmentVariableIsSet("XDG_CACHE_HOME"))
        , m_saved(qgetenv("XDG_CACHE_HOME"))
    {
        qputenv("XDG_CACHE_HOME", base.toLocal8Bit());
        TesselSTFTPlane::setFreeSpaceQuery(std::move(query));
    }
    ~PlaneFolderGuard()
    {
        TesselSTFTPlane::setFreeSpaceQuery({});
        if (m_hadValue)
            qputenv("XDG_CACHE_HOME", m_saved);
        else
            qunsetenv("XDG_CACHE_HOME");
    }

private:
    bool m_hadValue;
    QByteArray m_saved;
};

} // namespace AudioTest
