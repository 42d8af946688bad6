// layer-scenario: the scenario runner over the gallery, for the platform
// layer's own scenarios.
#include "tests/runner/gallery/gallery.h"
#include "tests/runner/runner.h"

int main(int argc, char** argv)
{
    return scenario::RunScenarioMain(argc, argv, gallery::RunGallery);
}
