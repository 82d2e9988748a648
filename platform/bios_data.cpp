/*
 * Gives out the BIOS fields of whichever context is current.
 */
#include <pickfile/platform/bios_data.h>

#include <pickfile/platform/pick_context.h>

namespace pickfile {

BiosDataArea& Bios() {
  return CurrentContext().bios;
}

}  // namespace pickfile
