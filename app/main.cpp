// kiv: the window without arguments, the command line with them.
#include <QFile>
#include <QStringList>

#include "app/command_line.h"
#include "app/kiv_app.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  return kiv::WantsCommandLine(arguments) ? kiv::RunCommandLine(argc, argv)
                                          : kiv::RunWindow(argc, argv);
}
