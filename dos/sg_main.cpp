#include "dos_main.h"
#include "driver/driver.h"

uint8_t DosMain() {
  ViewerMain();  // ends the program itself
  return 0;
}
