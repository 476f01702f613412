// The program a .COM image runs once its start-up is done.
#pragma once

#include <stdint.h>

uint8_t DosMain();  // returns the exit code
