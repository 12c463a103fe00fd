// pellorin-cli: the rank check of the window program, from a script, without a display.
#include "cli/CommandLineProgram.h"
#include "web/WebAccess.h"

#include <QCoreApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Taken before Qt sees them, exactly as given.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    pellorin::web::InitializeWebAccess(); // before any thread starts
    QCoreApplication application(argc, argv);
    return pellorin::cli::RunCommandLine(arguments);
}
