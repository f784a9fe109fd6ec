/*
 * Holds the commands that change, save and build selections. Those that alter the current
 * selection go through changeSelection with a description, while the wand, partial and transient
 * methods return a selection for the caller to use. Level-based searches report their result
 * through noteLevelSelection. Commands that need an existing selection return without effect when
 * it is empty.
 */
#include "TesselApp/Spectral/FFTEditorState.h"

#include <algorithm>

void FFTEditorState::selectAll()
{
    // Ranges include both ends, so the last index is the count minus one. The lower bound of 0
    // keeps the range from turning backwards when there are no frames or bins.
    changeSelection(FFTEditorSelection::rectangle({0, std::max<std::int64_t>(frameCount() - 1, 0)},
                        {0, std::max<std::int64_t>(binCount() - 1, 0)}),
        QStringLiteral("Select All"));
}

void FFTEditorState::deselect()
{
    changeSelection(FFTEditorSelection::none(), QStringLiteral("Deselect"));
}

void FFTEditorState::invertSelection()
{
    // No check for an empty selection here, unlike invertFrequencies, which needs selected frames
    // to know its time range.
    changeSelection(m_selection.inverted(frameCount(), binCount()), QStringLiteral("Invert Selection"));
}

void FFTEditorState::invertFrequencies()
{
    if (m_selection.isEmpty())
        return;
    changeSelection(m_selection.invertedFrequencies(binCount()), QStringLiteral("Invert Within Time Range"));
}

void FFTEditorState::expandSelection(bool outward)
{
    if (m_selection.isEmpty())
        return;
    // Fractions are cut off, so 2.7 moves an edge by 2 frames. Shrinking passes the same amounts
    // negated.
    const std::int64_t frames = truncated(m_expandFrames);
    const std::int64_t bins = truncated(m_expandBins);
    changeSelection(m_selection.expanded(outward ? frames : -frames, outward ? bins : -bins, frameCount(), binCount()),
        outward ? QStringLiteral("Expand Selection") : QStringLiteral("Shrink Selection"));
}

void FFTEditorState::reselect()
{
    if (m_lastSelection.isEmpty())
        return;
    changeSelection(m_lastSelection, QStringLiteral("Reselect"));
}

void FFTEditorState::nudgeSelection(std::int64_t frames, std::int64_t bins)
{
    if (m_selection.isEmpty())
        return;
    changeSelection(m_selection.shifted(frames, bins, frameCount(), binCount()), QStringLiteral("Nudge Selection"));
}

void FFTEditorState::selectSimilar()
{
    if (m_selection.isEmpty())
        return;
    const FFTEditSession::LevelSelection found = m_session->similar(m_selection, m_wandToleranceDB);
    // Runs before the check for spans, so that an empty result is still reported.
    noteLevelSelection(found, QStringLiteral("Select Similar"));
    // The union keeps the original cells selected even if the search does not return them. A
    // search that stopped early still contributes what it found.
    if (!found.spans.empty())
        changeSelection(FFTEditorSelection::unionOf(m_selection, FFTEditorSelection::spans(found.spans)),
            QStringLiteral("Select Similar"));
}

void FFTEditorState::growSelection()
{
    if (m_selection.isEmpty())
        return;
    const FFTEditSession::LevelSelection found = m_session->grown(m_selection, m_wandToleranceDB);
    noteLevelSelection(found, QStringLiteral("Grow"));
    if (!found.spans.empty())
        changeSelection(FFTEditorSelection::unionOf(m_selection, FFTEditorSelection::spans(found.spans)),
            QStringLiteral("Grow Selection"));
}

void FFTEditorState::saveSelection(const QString &name)
{
    if (m_selection.isEmpty())
        return;
    qsizetype from = 0;
    qsizetype to = name.size();
    // Only spaces and tabs are trimmed; other whitespace stays in the name.
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(name[from]))
        ++from;
    while (to > from && blank(name[to - 1]))
        --to;
    QString trimmed = name.mid(from, to - from);
    // A blank name is numbered from the list size: with two selections saved, it becomes
    // "Selection 3".
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("Selection %1").arg(m_savedSelections.size() + 1);
    std::vector<FFTSavedSelection> list = m_savedSelections;
    // Saving under an existing name replaces that entry and moves it to the end of the list. The
    // comparison uses the trimmed name.
    std::erase_if(list, [&](const FFTSavedSelection &entry) { return entry.name == trimmed; });
    list.push_back({trimmed, m_selection});
    setSavedSelections(std::move(list));
    // Takes no list, so it comes after the setter has stored the new one.
    persistSavedSelections();
    setNotice(QStringLiteral("Saved “") + trimmed + QStringLiteral("”."));
}

void FFTEditorState::loadSavedSelection(std::int64_t index)
{
    if (index < 0 || index >= static_cast<std::int64_t>(m_savedSelections.size()))
        return;
    const FFTSavedSelection entry = m_savedSelections[static_cast<std::size_t>(index)];
    changeSelection(entry.selection, QStringLiteral("Load “") + entry.name + QStringLiteral("”"));
}

FFTEditorSelection FFTEditorState::wandSelection(std::int64_t frame, std::int64_t bin)
{
    // A negative width setting is treated as 0.
    const std::int64_t width = std::max<std::int64_t>(truncated(m_wandMaxWidthFrames), 0);
    const FFTEditSession::LevelSelection found = m_session->wand(frame, bin, m_wandToleranceDB, width);
    noteLevelSelection(found, QStringLiteral("The wand"));
    return found.spans.empty() ? FFTEditorSelection::none() : FFTEditorSelection::spans(found.spans);
}

FFTEditorSelection FFTEditorState::partialSelection(double hz, FFTClosedRange frames) const
{
    // The range {1, 1} limits the search to hz itself, without its higher partials. An empty
    // result gives an empty selection and no notice.
    FFTColumnMap spans = m_session->partialSpans(hz, frames, widthBins(), m_floorDB, {1, 1}, std::nullopt);
    return spans.empty() ? FFTEditorSelection::none() : FFTEditorSelection::spans(std::move(spans));
}

FFTEditorSelection FFTEditorState::transientSelection(std::int64_t near, double framesPerPoint)
{
    // Converts a distance on screen to frames: 20 points at 2.5 frames per point reach 50 frames.
    // Zoomed in to 0.01 it would round to 0, so at least one frame is searched.
    const std::int64_t reach = std::max<std::int64_t>(rounded(m_transientSearchPoints * framesPerPoint), 1);
    const auto frames = m_session->transientFrames(near, reach, m_transientTolerance, truncated(m_transientThickness));
    if (!frames) {
        setNotice(
            QStringLiteral("No attack found within %1 points of the click.").arg(truncated(m_transientSearchPoints)));
        return FFTEditorSelection::none();
    }
    // Success clears any notice left by an earlier failed click.
    setNotice(std::nullopt);
    return FFTEditorSelection::rectangle(*frames, {0, std::max<std::int64_t>(binCount() - 1, 0)});
}

void FFTEditorState::noteLevelSelection(const FFTEditSession::LevelSelection &found, const QString &what)
{
    // Tested first because a stopped search may also have spans, and the user should learn that
    // the result is incomplete.
    if (found.stopped)
        setNotice(what + QStringLiteral(" stopped at 2000k cells — narrow the ± dB."));
    else if (found.spans.empty())
        setNotice(what + QStringLiteral(" found nothing at that level."));
    else
        setNotice(std::nullopt);
}
