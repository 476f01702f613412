/*
 * Holds a page count, reports all of it as free, and answers each Int67 with AH = 84h.
 */
#include "ems_manager.h"

namespace sg {

EmsManager::EmsManager(Memory& memory, uint16_t total_pages)
    : memory_(memory), total_pages_(total_pages) {}

void EmsManager::InstallHeader() { (void)memory_; }
void EmsManager::Int67(Regs& r) { r.set_ah(0x84); }
uint16_t EmsManager::free_pages() const { return total_pages_; }

}  // namespace sg
