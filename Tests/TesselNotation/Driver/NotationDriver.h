#pragma once

#include <TesselNotation/TesselNotationExport.h>

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QTextStream>

#include <vector>

/// An export request: {"settings": {field: value, ...}, "events": [{field: value, ...}, ...]}, with
/// the field names of NotationExportSettings and TesselNotationEvent's accessors. Missing fields keep
/// their defaults; unknown fields, wrong kinds and nesting deeper than the request are refused.
struct NotationRequest
{
    std::vector<TesselNotationEvent> events;
    NotationExportSettings settings;
};

bool readNotationRequest(const QByteArray &json, NotationRequest &request, QString *error);

/// tessel-notate REQUEST.json: the LilyPond text on `out` (exit 0), or "error: …" on `err` (exit 1);
/// 2 for a usage or file fault.
int TesselNotateRun(const QStringList &arguments, QTextStream &out, QTextStream &err);
