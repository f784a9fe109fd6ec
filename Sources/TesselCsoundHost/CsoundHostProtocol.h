#pragma once

#include <TesselCore/TCPropertyList.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QByteArray>
#include <QtCore/QtEndian>

#include <bit>
#include <optional>
#include <vector>

/// What Tessel and its Csound host say to each other over the socket at the host's descriptor
/// `controlDescriptor`. Each message is a frame: its length (4 bytes, little-endian), then a dictionary
/// written as a binary property list. The ring of rendered output is not on the socket: it lies in the
/// memory file at `ringDescriptor`, which the host sizes (`ftruncate`) and both sides map; its layout is
/// `TesselCsoundRingHeader`.
///
/// The host first says "hello" (true when it made a Csound instance, with "version"). Tessel then sends
/// requests: a dictionary with "op" (text) and "id" (integer). A request with an id above 0 gets one
/// answer, {"reply": id, "ok": bool, ...}, after every message Csound printed while doing it; an id of
/// 0 gets none. The host sends Csound's messages as {"message": text} whenever they come.
///
/// Requests ("op", its fields → what the answer adds):
/// - "option" text; "compile" text; "score" text → ok.
/// - "start" → "sr", "ksmps", "nchnls", "0dbfs".
/// - "table" values (data of doubles) → "number". "instrument" name → "number".
/// - "event" fields (data of doubles), "at" (real, absent for an untimed event).
/// - "ring" lead → "bytes" (the memory file's mapped size), after the host made the ring in it.
/// - "silence" frames; "block" → ok (a block went into the ring); "fill" frames → ok: blocks are
///   rendered until that many frames wait in the ring or Csound ends.
/// - "ahead" → ok (the render-ahead thread runs); "stopAhead" → "abandoned" (a block never returned).
/// - "stall" milliseconds; "flush"; "budget" seconds: the CPU time the host may use from now.
/// - "stop": Csound is stopped and the host exits.
/// Doubles in data are IEEE doubles, little-endian.
namespace CsoundHost {

/// The program's file name, installed beside Tessel's.
inline constexpr char programName[] = "tessel-csound-host";

inline constexpr int controlDescriptor = 3;
inline constexpr int ringDescriptor = 4;

/// The process that started the host: the host ends when it goes.
inline constexpr char parentOption[] = "--parent";

/// The host's floor: its address space, its CPU time before the piece's budget arrives, its files.
/// A patch that asks for more ends the host, not Tessel.
inline constexpr long long addressSpaceBytes = 3LL << 30;
inline constexpr long long startCPUSeconds = 120;
inline constexpr long long openFiles = 256;
/// What the host may spend past the piece's own length.
inline constexpr long long cpuMarginSeconds = 60;

/// Exit statuses besides 0.
inline constexpr int exitBadStart = 4;
inline constexpr int exitOutOfMemory = 3;

/// No frame is larger (a table of 64 million doubles).
inline constexpr quint32 largestFrame = quint32(1) << 29;

inline QByteArray doubles(const std::vector<double> &values)
{
    QByteArray data(qsizetype(values.size()) * 8, Qt::Uninitialized);
    for (std::size_t i = 0; i < values.size(); ++i)
        qToLittleEndian<quint64>(std::bit_cast<quint64>(values[i]), data.data() + 8 * i);
    return data;
}

inline std::vector<double> doubles(const QByteArray &data)
{
    std::vector<double> values(std::size_t(data.size() / 8));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::bit_cast<double>(qFromLittleEndian<quint64>(data.constData() + 8 * i));
    return values;
}

inline QByteArray frame(const TCValue &value)
{
    const QByteArray body = TCPropertyList::writeBinary(value);
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

/// The first whole frame of `buffer` from `offset` on, moving `offset` past it; none while it is
/// incomplete. `damaged` is set when the bytes are no frame.
inline std::optional<TCValue> takeFrame(const QByteArray &buffer, qsizetype &offset, bool &damaged)
{
    if (buffer.size() - offset < 4)
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + offset);
    if (length > largestFrame) {
        damaged = true;
        return std::nullopt;
    }
    if (buffer.size() - offset < 4 + qsizetype(length))
        return std::nullopt;
    TCValue value = TCPropertyList::readBinary(QByteArrayView(buffer.constData() + offset + 4, length));
    offset += 4 + qsizetype(length);
    if (!value.isDictionary()) {
        damaged = true;
        return std::nullopt;
    }
    return value;
}

} // namespace CsoundHost
