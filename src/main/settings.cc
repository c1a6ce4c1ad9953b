#include "settings.h"

#include <string.h>

RunSettings g_settings = {"", ']', "", 0, 0, 1, 0};
AreaEntry g_areaTable[kMaxAreas];

void resetRunState() {
  static const RunSettings kInitial = {"", ']', "", 0, 0, 1, 0};
  g_settings = kInitial;
  memset(g_areaTable, 0, sizeof g_areaTable);
}
