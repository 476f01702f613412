// The faults the tests ask of the machine, as rules of its one mechanism.
#pragma once

#include <cstdint>
#include <string>

#include "bios/ems_manager.h"
#include "call_faults.h"
#include "dos/dos.h"

namespace sg::faults {

// The nth read from now answers 1Eh (read fault).
inline CallFaults::Rule ReadFault(uint64_t nth) {
  return {.function = 0x3F, .nth = nth};
}
// Opens of the name answer 5, as for a file without permission.
inline CallFaults::Rule Denied(std::string name) {
  return {.count = CallFaults::kEvery, .error = kDosAccessDenied, .name = std::move(name)};
}
// Opens of the name answer 2, as for a file gone since the search found it.
inline CallFaults::Rule Vanished(std::string name) {
  return {.count = CallFaults::kEvery, .error = kDosFileNotFound, .name = std::move(name)};
}
// Every allocation answers 88h, more pages than are free.
inline CallFaults::Rule RefusedAllocation() {
  return {.interrupt = 0x67,
          .function = 0x43,
          .count = CallFaults::kEvery,
          .error = EmsManager::kMoreThanFree};
}
// The nth map from now answers 80h.
inline CallFaults::Rule FailedMap(uint64_t nth) {
  return {.interrupt = 0x67, .function = 0x44, .nth = nth};
}
// So many releases from now answer 80h.
inline CallFaults::Rule FailedReleases(uint64_t count) {
  return {.interrupt = 0x67, .function = 0x45, .count = count};
}

}  // namespace sg::faults
