#pragma once

#include "messages/MessageSink.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ProgressReporter.h"
#include "program/Program.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// A started Program on the virtual clock whose root is a fresh temporary
// directory, removed afterwards.
struct TempProgram {
    TempProgram()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kor-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        program =
            std::make_unique<kor::Program>(kor::Paths(root), kor::ProgramServices{messages, clock, events, progress});
        program->startUp();
    }
    ~TempProgram()
    {
        program.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TempProgram(const TempProgram&) = delete;
    TempProgram& operator=(const TempProgram&) = delete;

    std::filesystem::path root;
    kor::RecordingMessageSink messages;
    kor::VirtualClock clock;
    kor::QuietEventPump events;
    kor::NullProgressReporter progress;
    std::unique_ptr<kor::Program> program;
};
