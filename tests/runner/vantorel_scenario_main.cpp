// vantorel-scenario: runs scenario files against the real program.
#include "app/program.h"
#include "tests/runner/resource_id_names.h"
#include "tests/runner/runner.h"

int main(int argc, char** argv)
{
    // Ties the general runner to this program: the runner supplies the store path, and the result
    // of RunVantorel is handed back to it.
    auto program = [](const std::string& storePath) {
        ProgramOptions options;
        options.storePath = storePath;
        return RunVantorel(options);
    };
    return scenario::RunScenarioMain(argc, argv, program, scenario::ResourceIdNames());
}
