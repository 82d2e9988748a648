/*
 * Owns the program's single shared BiosDataArea.
 */
#include "bios_data.h"

// Built on first call, then kept until exit.
BiosDataArea& Bios() {
  static BiosDataArea area;
  return area;
}
