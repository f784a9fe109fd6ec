#pragma once

#include "Values/ChildDrawDescriptor.h"

struct TesselChildDrawDescriptor;

/// The kit's copy of a child-view plug-in's drawing description; a null label is absent.
ChildDrawDescriptor kitChildDrawDescriptor(const TesselChildDrawDescriptor &descriptor);
