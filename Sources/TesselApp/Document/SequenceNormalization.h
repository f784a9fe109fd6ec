#pragma once

class TesselObject;

/// After an edit of its children: legato points for an automation; a child sequence starts at its
/// content, a top-level one lasts until its last end. Nothing without children.
void normalizeSequence(TesselObject &sequence);
