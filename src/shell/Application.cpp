#include "shell/Application.h"

#include "cli/SimulatorOptions.h"
#include "display/ProgressDialog.h"
#include "messages/MessageSinkQt.h"
#include "messages/Messages.h"
#include "platform/EventPumpQt.h"
#include "program/Program.h"
#include "shell/MainWindow.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

namespace kor {

TKOR_T53KApp::TKOR_T53KApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QString::fromLatin1(kProgramTitle));
}

int runApplication(int argc, char** argv)
{
    TKOR_T53KApp app(argc, argv);

    QtMessageSink messages;
    SteadyClock clock;
    QtEventPump events;
    TProgressDialog progress([&events] { events.requestStop(); });
    Program program(Paths::fromEnvironment(), {messages, clock, events, progress});
    bool openDefaults = false;
    bool quitAfterStartUp = false;
    // The simulated sky and mount take the command-line program's --sim-... options.
    const cli::Words args(argv, argv + argc);
    bool simGiven = false;
    try {
        for (std::size_t i = 1; i < args.size(); ++i)
            if (args[i] != "--sim-covered" && cli::takeSimulatorOption(args, i, program.simulator))
                simGiven = true;
    } catch (const cli::UsageError& e) {
        std::fprintf(stderr, "kor-t53k: %s\n", e.message.c_str());
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--simulator") == 0)
            program.useSimulator = true;
        // The simulated camera starts with its cover on (dark frames without hardware).
        if (std::strcmp(argv[i], "--sim-covered") == 0)
            program.simCovered = true;
        // Opens "Set Program Defaults" once the frame is up (used for the manual's screenshots).
        if (std::strcmp(argv[i], "--open-defaults") == 0)
            openDefaults = true;
        // Quits as soon as the window is up and the first picture shown (whole-run tests of the start-up).
        if (std::strcmp(argv[i], "--quit-after-start-up") == 0)
            quitAfterStartUp = true;
    }

    if (simGiven && !program.useSimulator) {
        std::fprintf(stderr, "kor-t53k: the --sim-... options are for the simulated camera: give --simulator too\n");
        return 2;
    }

    // Settings are loaded before the frame is built, so that nothing reads a setting early.
    program.startUp();
    TKOR_T53KFrame frame(program);
    frame.show();
    // The start-up test pattern is the first picture.
    program.Redisplay();
    if (openDefaults)
        QTimer::singleShot(0, &frame, [&frame] { frame.runCommand(CommandId::SetProgramDefaults); });
    if (quitAfterStartUp)
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace kor
