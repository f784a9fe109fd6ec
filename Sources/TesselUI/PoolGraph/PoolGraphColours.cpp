/*
 * Turns named colours, node kinds and edge kinds into the fixed colours of the pool graph. A kind
 * first gets its full colour, from the named table or a literal, and tesselDimmedLinkColour then
 * tones it down, for nodes as well as for links. Links take their colour from a node kind, so that
 * both match in the graph.
 */
#include "PoolGraph/PoolGraphColours.h"

QColor tesselNamedColour(TesselNamedColour name)
{
    // The dark appearance's system colours.
    switch (name) {
    case TesselNamedColour::blue:
        return QColor::fromRgbF(0.04f, 0.52f, 1.0f);
    case TesselNamedColour::orange:
        return QColor::fromRgbF(1.0f, 0.62f, 0.04f);
    case TesselNamedColour::green:
        return QColor::fromRgbF(0.19f, 0.82f, 0.35f);
    case TesselNamedColour::pink:
        return QColor::fromRgbF(1.0f, 0.22f, 0.37f);
    case TesselNamedColour::purple:
        return QColor::fromRgbF(0.75f, 0.35f, 0.95f);
    case TesselNamedColour::yellow:
        return QColor::fromRgbF(1.0f, 0.84f, 0.04f);
    case TesselNamedColour::red:
        return QColor::fromRgbF(1.0f, 0.27f, 0.23f);
    case TesselNamedColour::brown:
        return QColor::fromRgbF(0.67f, 0.56f, 0.41f);
    case TesselNamedColour::indigo:
        return QColor::fromRgbF(0.37f, 0.36f, 0.90f);
    case TesselNamedColour::gray:
        return QColor::fromRgbF(0.56f, 0.56f, 0.58f);
    }
    // Reached by a value outside the enumerators; the invalid colour passes through the dimming
    // unchanged.
    return QColor();
}

QColor tesselDimmedLinkColour(const QColor &colour)
{
    if (!colour.isValid())
        return colour;
    const QColor rgb = colour.toRgb();
    // Squeezes 0 to 1 into 0.21 to 0.86: components below 0.6 rise and those above it fall. The
    // green (0.19, 0.82, 0.35) becomes about (0.33, 0.74, 0.44).
    auto dim = [](float x) { return 0.65f * x + 0.21f; };
    return QColor::fromRgbF(dim(rgb.redF()), dim(rgb.greenF()), dim(rgb.blueF()), 1.0f);
}

QColor rawColour(PoolGraphNode::Kind kind)
{
    using K = PoolGraphNode::Kind;
    using N = TesselNamedColour;
    switch (kind) {
    case K::sequence:
        return tesselNamedColour(N::blue);
    case K::automation:
        return tesselNamedColour(N::orange);
    case K::audioFile:
        return tesselNamedColour(N::green);
    case K::videoFile:
        return tesselNamedColour(N::pink);
    case K::envelope:
        return tesselNamedColour(N::purple);
    case K::alias:
        return QColor::fromRgbF(0.25f, 0.78f, 0.78f);
    case K::fft:
        return tesselNamedColour(N::yellow);
    case K::pitchContour:
        return tesselNamedColour(N::red);
    case K::textFile:
        return tesselNamedColour(N::brown);
    case K::midiFile:
        return QColor::fromRgbF(1.0f, 0.05f, 1.0f);
    case K::musicXMLFile:
        return tesselNamedColour(N::indigo);
    case K::fftFile:
        return QColor::fromRgbF(0.62f, 0.62f, 0.2f);
    case K::pot:
        return QColor::fromRgbF(0.9f, 0.45f, 0.65f);
    }
    return QColor();
}

QColor poolGraphNodeColour(PoolGraphNode::Kind kind)
{
    return tesselDimmedLinkColour(rawColour(kind));
}

std::optional<QColor> poolGraphEdgeColour(const PoolGraphEdge &edge)
{
    using K = PoolGraphEdge::Kind;
    switch (edge.kind) {
    case K::audioFileLink:
        return tesselDimmedLinkColour(tesselNamedColour(TesselNamedColour::green));
    case K::videoFileLink:
        return tesselDimmedLinkColour(tesselNamedColour(TesselNamedColour::pink));
    case K::parameterLink:
        return tesselDimmedLinkColour(tesselNamedColour(TesselNamedColour::orange));
    case K::aliasLink:
        // The same literal as for K::alias in rawColour; the two must change together for link and
        // node to match.
        return tesselDimmedLinkColour(QColor::fromRgbF(0.25f, 0.78f, 0.78f));
    case K::sourceFileLink:
        // Without a source file kind the link takes the dimmed brown of a text file.
        return tesselDimmedLinkColour(rawColour(edge.sourceFileKind.value_or(PoolGraphNode::Kind::textFile)));
    case K::containment:
        // Containment has no link colour, so callers must handle the empty value.
        return std::nullopt;
    }
    return std::nullopt;
}
