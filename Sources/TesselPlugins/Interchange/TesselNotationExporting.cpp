#include "TesselPlugins/Interchange/TesselNotationExporting.h"

#include "TesselPlugins/Interchange/TesselNotationEngraver.h"

namespace {

std::mutex gSharedMutex;

// Callers must hold gSharedMutex while they use the returned reference.
std::shared_ptr<TesselNotationExporting> &sharedSlot()
{
    static std::shared_ptr<TesselNotationExporting> slot;
    return slot;
}

} // namespace

TesselNotationExporting::~TesselNotationExporting() = default;

std::shared_ptr<TesselNotationExporting> TesselNotationExporting::shared()
{
    const std::lock_guard lock(gSharedMutex);
    std::shared_ptr<TesselNotationExporting> &slot = sharedSlot();
    // This also runs after setShared(nullptr), which is how null brings the engraver back.
    if (!slot)
        slot = std::make_shared<TesselNotationEngraver>();
    return slot;
}

void TesselNotationExporting::setShared(std::shared_ptr<TesselNotationExporting> exporter)
{
    const std::lock_guard lock(gSharedMutex);
    sharedSlot() = std::move(exporter);
}

QString TesselNotationStandIn::lilyPondText()
{
    return QStringLiteral("% notation stand-in: no score engraved\n");
}

QString TesselNotationStandIn::musicXMLText()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- notation stand-in: no score engraved "
                          "-->\n<score-partwise version=\"4.0\"><part-list/></score-partwise>\n");
}

TesselNotationExportResult TesselNotationStandIn::answer(
    bool lilyPond, const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings)
{
    const std::lock_guard lock(m_mutex);
    // Recorded before the failure is looked at, so failed calls appear in calls() too.
    m_calls.push_back({lilyPond, events, settings});
    if (m_failure) {
        TesselNotationExportResult failed{std::nullopt, *m_failure};
        // A planned failure is used once; the following call answers with text again.
        m_failure.reset();
        return failed;
    }
    return {lilyPond ? lilyPondText() : musicXMLText(), QString()};
}

TesselNotationExportResult TesselNotationStandIn::exportLilyPond(
    const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings)
{
    return answer(true, events, settings);
}

TesselNotationExportResult TesselNotationStandIn::exportMusicXML(
    const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings)
{
    return answer(false, events, settings);
}

// The copy is made under the lock, so later exports cannot change the list a caller is reading.
std::vector<TesselNotationStandIn::Call> TesselNotationStandIn::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

void TesselNotationStandIn::failNextCall(const QString &description)
{
    const std::lock_guard lock(m_mutex);
    // There is room for one failure, so a second request before the next export replaces the
    // first.
    m_failure = description;
}
