#include "driver/driver.h"

void ViewerMain() {}
