// Text from outside (host paths, TERM) made fit to print on the user's
// terminal in a message: nothing in it can start a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace pickfile {

// Every control character becomes '?': the C0 controls, DEL, and the C1
// controls (U+0080 to U+009F, and the raw bytes 80h to 9Fh outside a UTF-8
// character, 9Bh being a whole CSI on a terminal that takes 8-bit controls).
// Other characters, and other bytes that are no UTF-8, stay as they are.
std::string PrintableText(std::string_view text);

}  // namespace pickfile
