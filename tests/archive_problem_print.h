// How a test failure shows an archive's problem: the entry and the reason.
#pragma once

#include <ostream>

#include "dos/archive_rules.h"

namespace sg {

inline void PrintTo(const ArchiveProblem& p, std::ostream* os) {
  *os << "{" << p.entry << ": " << p.reason << "}";
}

}  // namespace sg
