// vantorel-scenario: runs scenario files against the real program.
#include "program.h"
#include "runner.h"

int main(int argc, char** argv)
{
    return scenario::RunScenarioMain(argc, argv, [](const std::string& storePath) {
        ProgramOptions options;
        options.storePath = storePath;
        return RunVantorel(options);
    });
}
