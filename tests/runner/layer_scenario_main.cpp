// layer-scenario: the scenario runner over the gallery, for the platform
// layer's own scenarios.
#include "gallery.h"
#include "runner.h"

int main(int argc, char** argv)
{
    return scenario::RunScenarioMain(argc, argv, gallery::RunGallery);
}
