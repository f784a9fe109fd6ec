#pragma once

namespace FormulaHost {

/// Whether the system has refused this process address space (a map that failed for want of memory).
/// Safe to call from a signal handler.
bool addressSpaceRefused();

} // namespace FormulaHost
