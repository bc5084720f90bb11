// The message catalogues of the module's three screens: the main screen (delivery maintenance),
// the delivery re-emission report dialog and the operator confirmation dialog. Each is built once,
// on first use, and lives for the rest of the program; look-ups are safe from any thread.
#pragma once

#include "core/message_catalogue.h"

namespace dlv::module {

const MessageCatalogue& mainScreenCatalogue();  // 103 entries
const MessageCatalogue& reportCatalogue();      // 4 entries
const MessageCatalogue& operatorCatalogue();    // 4 entries

}  // namespace dlv::module
