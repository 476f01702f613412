// The status row appended below every picture.
#pragma once

void AppendStatusBar();
