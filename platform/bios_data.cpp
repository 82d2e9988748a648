#include <pickfile/platform/bios_data.h>

namespace pickfile {

BiosDataArea& Bios() {
  static BiosDataArea area;
  return area;
}

}  // namespace pickfile
