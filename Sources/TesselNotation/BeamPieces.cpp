/*
 * Works in two passes over one list of pieces. While a voice is written, each recorded note or
 * rest is appended and answered with a token holding its index. Once the text is complete,
 * resolve() first decides the beams from the list alone, then swaps tokens for their notation.
 * Pieces must therefore be recorded in time order, and tokens belong to the object that issued
 * them.
 */
#include "TesselNotation/BeamPieces.h"

namespace {

constexpr QChar kMarker(0x0001);

enum Mark : unsigned char { None = 0, BeamStart = 1, BeamEnd = 2, BeamedRest = 4 };

} // namespace

BeamPieces::BeamPieces(Fraction beat, Fraction measure)
    : m_beat(beat)
    , m_measure(measure)
{ }

QString BeamPieces::token(QChar kind)
{
    // Relies on the piece having just been pushed: the last index is its own. A rest recorded
    // third gives R2 between two markers.
    return kMarker + QString(kind) + QString::number(m_pieces.size() - 1) + kMarker;
}

QString BeamPieces::note(const Fraction &onset, const Fraction &length, const SimpleDuration &duration)
{
    m_pieces.push_back({onset, length, duration, false, QString(), false});
    return token(u'N');
}

QString BeamPieces::rest(
    const Fraction &onset, const Fraction &length, const SimpleDuration &duration, const QString &restPitch)
{
    m_pieces.push_back({onset, length, duration, true, restPitch, false});
    return token(u'R');
}

void BeamPieces::barrier()
{
    // Takes an index in the list but issues no token, so later tokens still match their pieces.
    m_pieces.push_back({Fraction(), Fraction(), SimpleDuration{}, false, QString(), true});
}

QString BeamPieces::resolve(const QString &text) const
{
    std::vector<unsigned char> marks(m_pieces.size(), None);
    std::vector<std::size_t> run;
    const auto endRun = [&] {
        bool hasRest = false;
        bool hasNote = false;
        for (const std::size_t i : run)
            (m_pieces[i].isRest ? hasRest : hasNote) = true;
        // Only a mixed run of two or more is bracketed, so its first and last piece differ and
        // none carries both brackets.
        if (run.size() >= 2 && hasRest && hasNote) {
            marks[run.front()] |= BeamStart;
            marks[run.back()] |= BeamEnd;
            for (const std::size_t i : run)
                if (m_pieces[i].isRest)
                    marks[i] |= BeamedRest;
        }
        run.clear();
    };
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece &piece = m_pieces[i];
        if (piece.breaks || piece.duration.base < 8) {
            endRun();
            continue;
        }
        // With a beat of 1/4, a piece at 3/8 lies in beat 1, whose boundary is 1/2. A length of
        // 1/8 ends exactly there and may join; 3/16 crosses it and ends the run.
        const long long beatIndex = NotationDuration::floorDivision(piece.onset, m_beat);
        const Fraction boundary = Fraction(beatIndex + 1) * m_beat;
        if (piece.onset + piece.length > boundary) {
            endRun();
            continue;
        }
        // Exact fractions make this equality reliable: a gap, an overlap or a new beat closes the
        // run before this piece opens another.
        if (!run.empty()) {
            const Piece &last = m_pieces[run.back()];
            if (piece.onset != last.onset + last.length
                || NotationDuration::floorDivision(last.onset, m_beat) != beatIndex)
                endRun();
        }
        run.push_back(i);
    }
    // The last run has no following piece to close it.
    endRun();

    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(kMarker, at);
        if (open < 0) {
            out += QStringView(text).mid(at);
            break;
        }
        out += QStringView(text).mid(at, open - at);
        const qsizetype close = text.indexOf(kMarker, open + 1);
        bool valid = close > open + 1;
        std::size_t index = 0;
        QChar kind;
        if (valid) {
            kind = text.at(open + 1);
            const QStringView digits = QStringView(text).mid(open + 2, close - open - 2);
            bool ok = !digits.isEmpty();
            for (const QChar c : digits)
                ok = ok && c >= u'0' && c <= u'9';
            // A number too large for the type clears ok, so the token is rejected rather than
            // indexing past the list.
            const qulonglong parsed = ok ? digits.toULongLong(&ok) : 0;
            valid = ok && parsed < m_pieces.size();
            index = static_cast<std::size_t>(parsed);
        }
        // Only the marker is skipped; the text behind it is kept and scanned again, since the next
        // marker may open a valid token.
        if (!valid) {
            at = open + 1;
            continue;
        }
        const Piece &piece = m_pieces[index];
        const QString mark = (marks[index] & BeamStart) ? QStringLiteral("[")
            : (marks[index] & BeamEnd)                  ? QStringLiteral("]")
                                                        : QString();
        if (kind == u'R') {
            const QString dots(piece.duration.dots, u'.');
            if (marks[index] & BeamedRest) {
                // A rest at a pitch keeps the middle line under the beam, where the beam would
                // otherwise push it aside; it is still a rest to whatever plays or reads the text.
                out += piece.restPitch + QString::number(piece.duration.base) + dots + QStringLiteral("\\rest") + mark;
            } else {
                out += u'r' + QString::number(piece.duration.base) + dots;
            }
        } else {
            // Pitch and value of a note come from the surrounding text, so its token leaves a
            // bracket or nothing.
            out += mark;
        }
        at = close + 1;
    }
    return out;
}
