#include "call_faults.h"

#include <algorithm>

#include "bios/ems_manager.h"
#include "dos/dos.h"
#include "dos/dos_names.h"

namespace sg {
namespace {

// The functions that can fail on a real PC, with the error each gives when
// it fails without a cause of the program's making. Every EMS function can
// fail; these are the ones the program calls.
struct FallibleFunction {
  uint8_t interrupt;
  uint8_t function;
  const char* name;
  uint16_t error;
};
constexpr uint16_t kEmsFault = EmsManager::kSoftwareFault;
constexpr FallibleFunction kFallible[] = {
    {0x21, 0x3D, "open", kDosAccessDenied},
    {0x21, 0x3E, "close", kDosInvalidHandle},
    {0x21, 0x3F, "read", kDosReadFault},
    {0x21, 0x42, "seek", kDosSeekError},
    {0x21, 0x48, "allocate", kDosNotEnoughMemory},
    {0x21, 0x49, "free", kDosInvalidBlock},
    {0x21, 0x4A, "resize", kDosNotEnoughMemory},
    {0x21, 0x4E, "find first", kDosNoMoreFiles},
    {0x21, 0x4F, "find next", kDosNoMoreFiles},
    {0x67, 0x40, "get status", kEmsFault},
    {0x67, 0x41, "get page frame address", kEmsFault},
    {0x67, 0x42, "get unallocated page count", kEmsFault},
    {0x67, 0x43, "allocate pages", kEmsFault},
    {0x67, 0x44, "map handle page", kEmsFault},
    {0x67, 0x45, "deallocate pages", kEmsFault},
    {0x67, 0x46, "get version", kEmsFault},
};

const FallibleFunction* Find(uint8_t interrupt, uint8_t function) {
  for (const FallibleFunction& f : kFallible)
    if (f.interrupt == interrupt && f.function == function) return &f;
  return nullptr;
}

}  // namespace

bool CallFaults::Fallible(uint8_t interrupt, uint8_t function) {
  return interrupt == 0x67 || Find(interrupt, function) != nullptr;
}

const char* CallFaults::Name(uint8_t interrupt, uint8_t function) {
  const FallibleFunction* f = Find(interrupt, function);
  return f ? f->name : "other";
}

uint16_t CallFaults::Error(uint8_t interrupt, uint8_t function) {
  const FallibleFunction* f = Find(interrupt, function);
  return f ? f->error : interrupt == 0x67 ? kEmsFault : 0;
}

uint16_t CallFaults::Slow(uint8_t interrupt, uint8_t function) {
  if (record_) calls_.push_back({count_, interrupt, function});
  uint16_t error = 0;
  if (count_ == armed_) {
    failed_ = Call{count_, interrupt, function};
    error = Error(interrupt, function);
  }
  // Every rule of the function sees the call, also one the armed call failed.
  for (ActiveRule& active : rules_) {
    const Rule& rule = active.rule;
    if (!rule.name.empty() || rule.interrupt != interrupt || rule.function != function) continue;
    if (Take(active) && error == 0) error = rule.error ? rule.error : Error(interrupt, function);
  }
  DropUsedUp();  // past the armed call and the rules used up: only what is left stays slow
  return error;
}

uint16_t CallFaults::FailsOpenOf(std::string_view dos_name) {
  if (rules_.empty()) return 0;
  std::string upper = dos_names::Upper(dos_name);
  uint16_t error = 0;
  for (ActiveRule& active : rules_) {
    const Rule& rule = active.rule;
    if (rule.name.empty() || dos_names::Upper(rule.name) != upper) continue;
    if (Take(active) && error == 0) error = rule.error ? rule.error : Error(0x21, 0x3D);
  }
  DropUsedUp();
  return error;
}

bool CallFaults::Take(ActiveRule& active) {
  const Rule& rule = active.rule;
  ++active.seen;
  return active.seen >= rule.nth && (rule.count == kEvery || active.seen - rule.nth < rule.count);
}

void CallFaults::Add(Rule rule) {
  if (rule.count == 0) return;
  rule.nth = std::max<uint64_t>(rule.nth, 1);
  if (!rule.name.empty()) {
    rule.interrupt = 0x21;
    rule.function = 0x3D;
  }
  rules_.push_back({std::move(rule)});
  Rearm();
}

void CallFaults::DropUsedUp() {
  std::erase_if(rules_, [](const ActiveRule& a) {
    return a.rule.count != kEvery && a.seen >= a.rule.nth + a.rule.count - 1;
  });
  Rearm();
}

void CallFaults::Rearm() {
  bool by_rule = std::any_of(rules_.begin(), rules_.end(),
                             [](const ActiveRule& a) { return a.rule.name.empty(); });
  slow_from_ = record_ || by_rule ? 0 : count_ < armed_ ? armed_ : kNever;
}

}  // namespace sg
