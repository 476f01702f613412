#include "driver/driver.h"
#include "machine.h"

int main() {
  sg::Machine machine;
  return machine.Run(ViewerMain);
}
