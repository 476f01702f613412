// Where things are in the machine's memory.
#pragma once

#include <cstdint>

namespace sg::layout {

constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kEmsDriverSegment = 0x0300;  // device header "EMMXXXX0" at offset 0Ah
constexpr uint16_t kPspSegment = 0x1000;
constexpr uint16_t kProgramCodeSegment = 0x1010;  // far addresses of the program's routines
constexpr uint16_t kProgramDataSegment = 0x2010;  // the program's transfer area at offset 0
constexpr uint16_t kHeapFirstSegment = 0x3010;    // DOS memory blocks from here...
constexpr uint16_t kHeapEndSegment = 0xA000;      // ...up to the video memory
constexpr uint16_t kTextSegment = 0xB800;
constexpr uint16_t kPageFrameSegment = 0xE000;
constexpr uint16_t kBiosSegment = 0xF000;  // far addresses of the BIOS's routines

}  // namespace sg::layout
