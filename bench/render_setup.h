// The viewer's state when it calls RenderFile, for runs that time RenderFile
// alone (natively in bench/render_bench.cpp, in a browser in web/machine/):
// all EMS pages allocated, the read buffer, attribute 7 and the file's name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "driver/driver.h"
#include "ems/ems.h"
#include "runtime/dos.h"

inline void PrepareRenderFile(const std::string& name) {
  EmsPages = EmsFreePageCount();
  EmsAllocate(EmsPages);
  LineCapacity = int32_t(EmsPages) * 100;
  ReadBuffer = FarAlloc(kReadBufferSize);
  DefaultAttr = 7;
  std::copy(name.begin(), name.end(), FileName);
  FileName[name.size()] = 0;
}
