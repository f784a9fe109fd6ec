#pragma once

// Test-only: the documents the end-to-end scenarios and the window check start from.

#include <QtCore/QString>
#include <QtCore/QStringList>

class TesselDocument;

namespace FixtureDocuments {

/// "colours", "players", "solo", "walk", "menus" and "csound" (its patch is "patch.orc" beside it).
const QStringList &kinds();

/// Fills an empty document with the objects and strips of `kind`. "menus": a strip of every player
/// kind and an object of every kind the model makes (files are added by whoever opens it).
void fill(TesselDocument &document, const QString &kind);

/// Writes the document of `kind` to `path`; false when it could not be written.
bool write(const QString &kind, const QString &path);

} // namespace FixtureDocuments
