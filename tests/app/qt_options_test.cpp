// The options the command line lets through to Qt are the ones the running
// Qt reads: Qt publishes no list of them, so each is handed to a real
// application object, which takes out of the arguments what it reads.
// -display and -geometry are read by Qt's X11 platform alone: the test runs
// under it, on a virtual X server.
#include "app/command_line.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantorel {
namespace {

TEST(QtOptions, TheRunningQtReadsEveryOptionLetThrough)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if (platform == nullptr || std::string(platform) != "xcb" || display == nullptr || *display == '\0')
        GTEST_SKIP() << "needs Qt's X11 platform (QT_QPA_PLATFORM=xcb) and an X display";

    // Each option, with a value it may take; the platform and the display
    // must be the ones in use.
    std::vector<std::string> arguments = {"vantorel"};
    for (const QtOption& option : QtOwnOptions()) {
        const std::string name = option.name;
        arguments.push_back("-" + name);
        if (!option.takesValue)
            continue;
        if (name == "platform")
            arguments.push_back(platform);
        else if (name == "display")
            arguments.push_back(display);
        else if (name == "style")
            arguments.push_back("Fusion");
        else
            arguments.push_back("/nonexistent/vantorel-test");
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;
    const std::vector<std::string> given = arguments;

    {
        QApplication application(argc, argv.data());
        std::string left;
        for (int i = 1; i < argc; ++i)
            left += std::string(" ") + argv[i];
        EXPECT_EQ(argc, 1) << "Qt did not read:" << left;
    }
    // And the command line accepts them all.
    std::vector<char*> again;
    std::vector<std::string> copy = given;
    for (std::string& argument : copy)
        again.push_back(argument.data());
    again.push_back(nullptr);
    Result<CommandLine> line = ParseCommandLine(static_cast<int>(again.size()) - 1, again.data());
    ASSERT_TRUE(line.ok()) << line.message();
    EXPECT_EQ(line->action, Action::Run);
}

}  // namespace
}  // namespace vantorel
