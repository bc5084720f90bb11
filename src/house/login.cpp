/*
 * Keeps one login record for the whole process, created on first use; the string accessors return
 * references into it, so assigning to login() later also changes what references already held
 * show.
 */
#include "house/login.h"

#include <stdexcept>

namespace dlv::house {

LoginValues& login() {
  static LoginValues values;
  return values;
}

const std::string& Operador() { return login().operatorCode; }
const std::string& NomeOperador() { return login().operatorName; }
const std::string& FiliProc() { return login().branch; }
bool ModuFili() { return login().branchFixed; }
const std::string& WebURL() { return login().serverUrl; }
int WebPort() { return login().serverPort; }

const std::string& DBPict(int kind) {
  if (kind != 0) throw std::invalid_argument("DBPict: no code picture of kind " + std::to_string(kind));
  return login().serviceCodePicture;
}

}  // namespace dlv::house
