#pragma once

#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtEndian>

#include <bit>
#include <optional>

/// What Tessel and its formula host say to each other over the socket that is the host's standard
/// input. Each message is a frame: its length (4 bytes, little-endian), then a dictionary written as a
/// binary property list. Tessel sends one request; the host answers "ready" once it has read it and
/// then one answer, or dies (its exit status tells why).
///
/// Request: "expression" (text); "offset" and "T" (reals); "startIsKey" (bool); "events" (data: five reals
/// an event in the order of the run: x, its own start, the index of its parent among the events or -1,
/// the absolute start of its parent when that is -1, its duration); "evaluated" (data: a byte an event,
/// 0 where x is no number). The host gives each event t = offset + its own start + its parent's
/// absolute start, with the starts the run has written so far when the key is "start".
/// Answers: "ready"; "parseError" (text); "results" (data: a real an event, NaN where none was written),
/// "failed" (how many evaluated events gave no finite number), "firstFailure" (text); "outOfMemory".
/// Reals in data are IEEE doubles, little-endian: a run of many events stays a few bytes an event.
namespace FormulaHost {

/// The program's file name, installed beside Tessel's.
inline constexpr char programName[] = "tessel-formula-host";

/// How far the host's address space may grow past what it holds when the request is read.
inline constexpr char marginOption[] = "--memory-margin";
/// The process that started the host: the host ends when it goes.
inline constexpr char parentOption[] = "--parent";

/// Reals an event in "events".
inline constexpr qsizetype eventFields = 5;

/// Exit statuses besides 0.
inline constexpr int exitOutOfMemory = 3;
inline constexpr int exitBadRequest = 4;

/// No frame is larger (a run of ten million events sends 410 MB).
inline constexpr quint32 largestFrame = quint32(1) << 30;

/// Texts that reach a message are cut to this many characters, an ellipsis after them.
inline constexpr qsizetype readableLength = 500;

inline QString readable(QString text)
{
    if (text.size() <= readableLength)
        return text;
    qsizetype end = readableLength;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    text.truncate(end);
    text.append(QChar(0x2026));
    return text;
}

inline void appendReal(QByteArray &data, double value)
{
    char bytes[8];
    qToLittleEndian<quint64>(std::bit_cast<quint64>(value), bytes);
    data.append(bytes, 8);
}

/// The `index`th real of `data`; the caller has checked its size.
inline double realAt(const QByteArray &data, qsizetype index)
{
    return std::bit_cast<double>(qFromLittleEndian<quint64>(data.constData() + 8 * index));
}

inline QByteArray frame(const TCValue &value)
{
    const QByteArray body = TCPropertyList::writeBinary(value);
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

/// The first whole frame of `buffer`, taken off its front; none while it is incomplete. `damaged`
/// is set when the bytes are no frame.
inline std::optional<TCValue> takeFrame(QByteArray &buffer, bool &damaged)
{
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData());
    if (length > largestFrame) {
        damaged = true;
        return std::nullopt;
    }
    if (buffer.size() < 4 + qsizetype(length))
        return std::nullopt;
    TCValue value = TCPropertyList::readBinary(QByteArrayView(buffer.constData() + 4, length));
    buffer.remove(0, 4 + qsizetype(length));
    if (!value.isDictionary()) {
        damaged = true;
        return std::nullopt;
    }
    return value;
}

} // namespace FormulaHost
