#pragma once

// The by-range layout's record of one engraved voice line on a register staff, as the pooling, its
// finishing passes and both writers exchange it. A list of them runs top to bottom (trebleUp15,
// treble, bass, bassDown15), slots ascending within a staff; positions in crossTargets count in it.

#include "TesselNotation/Fraction.h"
#include "TesselNotation/NotationModel.h"
#include "TesselNotation/NotationVocabularies.h"

#include <map>
#include <utility>
#include <vector>

namespace StaffRegisters {

struct PooledStaff
{
    RegisterStaff staff = RegisterStaff::treble;
    /// 0 = the first voice of the staff.
    long long slot = 0;
    /// Gap-free from 0 to the end of the piece.
    NotationVoice voice;
    /// Slot 0 of the staff holding the most notes.
    bool isMain = false;
    /// A note's first onset to the position, in the list, of the staff it is drawn on.
    std::map<Fraction, long long> crossTargets;
    /// Spans where a note of another voice is drawn on this staff.
    std::vector<std::pair<Fraction, Fraction>> hiddenRests;
    std::vector<RestGrace> restGraces;
};

} // namespace StaffRegisters
