// Login values: who is logged in, at which branch, and where the application servers are. The
// host fills them once after its login; tests and the scenario runner set them directly. The
// screens only read them, through the accessors below, named as the screens call them.
//
// One process-wide record, like the login it describes. Thread-compatible: set it before the
// screens are built, read it from the user-interface thread.
#pragma once

#include <string>

namespace dlv::house {

struct LoginValues {
  std::string operatorCode;  // Operador
  std::string operatorName;  // NomeOperador
  std::string branch;        // FiliProc: the branch of the login
  bool branchFixed = false;  // ModuFili: the login fixes the branch, the user may not choose another
  std::string serverUrl = "127.0.0.1";  // WebURL: host of both application servers
  int serverPort = 0;                   // WebPort
  // DBPict(0): the edit mask of service-tree codes, in the mask syntax of forms/mask.h.
  std::string serviceCodePicture;
  // Where the report dialog finds report definitions by their code.
  std::string reportDirectory = "reports";
};

// The current login; assign to it to log in (tests: a fresh LoginValues{} between cases).
LoginValues& login();

const std::string& Operador();
const std::string& NomeOperador();
const std::string& FiliProc();
bool ModuFili();
const std::string& WebURL();
int WebPort();

// The house picture of a kind of code. Kind 0 is the service-tree code; any other kind throws
// std::invalid_argument naming it.
const std::string& DBPict(int kind);

}  // namespace dlv::house
