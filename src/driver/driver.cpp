#include "driver/driver.h"

SG_STATE char FileName[kMaxFileName + 1];
SG_STATE char FileNames[256][kMaxTableName + 1];
SG_STATE uint8_t FileCount;
SG_STATE int16_t FileIndex;
SG_STATE uint8_t DefaultAttr;
SG_STATE uint16_t EmsPages;
SG_STATE int32_t LineCapacity;
SG_STATE FarPtr ReadBuffer;
SG_STATE int16_t SavedWhereX;
SG_STATE int16_t SavedWhereY;
SG_STATE uint16_t SavedTextMode;
SG_STATE int32_t MaxScroll;

void ViewerMain() {}
