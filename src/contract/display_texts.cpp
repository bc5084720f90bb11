/*
 * Joins two texts with a spaced hyphen; the leg's two parts are trimmed first, the delivery's are
 * taken as given.
 */
#include "contract/display_texts.h"

#include "core/house_routines.h"

namespace dlv::contract {

std::string deliveryDescription(std::string_view number, std::string_view kindText) {
  std::string text(number);
  text += " - ";
  text += kindText;
  return text;
}

std::string legText(std::string_view origin, std::string_view destination) {
  return trimBlanks(origin) + " - " + trimBlanks(destination);
}

}  // namespace dlv::contract
