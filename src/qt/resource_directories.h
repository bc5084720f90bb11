// Where the program's data folders (layouts, help pages) are looked for, in order: the folders a
// variable of the environment names (separated by ':'), <program folder>/../share/dlv/<subfolder>
// (an installed tree), then the folders the build names (its own copy, the install prefix).
#pragma once

#include <QString>
#include <QStringList>

namespace dlv::qt {

QStringList resourceDirectories(const char* environmentVariable, const QString& subfolder,
                                const QStringList& builtIn);

}  // namespace dlv::qt
