// The texts that both the server and the screens form, each formed here once.
//
// The kinds of a delivery are named by the main screen's catalogue (keys TipDel_1, TipDel_2),
// whose lines are built from these literals, and by the server's DSDELIVERY; they are macros so
// that the catalogue's compiled-in lines can be written with them.
#pragma once

#include <string>
#include <string_view>

#define DLV_TEXT_NATIONAL_DELIVERY "Delivery Nacional"
#define DLV_TEXT_INTERNATIONAL_DELIVERY "Delivery Internacional"

namespace dlv::contract {

// A delivery's description: its number, " - ", the text of its kind ("41 - Delivery Nacional").
std::string deliveryDescription(std::string_view number, std::string_view kindText);

// A leg as the screens name it: its origin base, " - ", its destination base, each without its end
// blanks ("GRU - SDU").
std::string legText(std::string_view origin, std::string_view destination);

}  // namespace dlv::contract
