#pragma once

#include "messages/MessageSink.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ProgressReporter.h"
#include "program/Program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// A started Program on the virtual clock whose root is a fresh temporary
// directory, removed afterwards. A benchmark that finds `failure` set skips
// with it as its error.
struct TempProgram {
    TempProgram()
    {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        std::string pattern = (temp / "kor-bench-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) {
            failure = "no temporary directory: " + (ec ? ec.message() : std::string(std::strerror(errno)));
            return;
        }
        root = pattern;
        program =
            std::make_unique<kor::Program>(kor::Paths(root), kor::ProgramServices{messages, clock, events, progress});
        program->startUp();
    }
    ~TempProgram()
    {
        program.reset();
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
    TempProgram(const TempProgram&) = delete;
    TempProgram& operator=(const TempProgram&) = delete;

    // Says why there is no program; empty when it started.
    std::string failure;
    std::filesystem::path root;
    kor::RecordingMessageSink messages;
    kor::VirtualClock clock;
    kor::QuietEventPump events;
    kor::NullProgressReporter progress;
    std::unique_ptr<kor::Program> program;
};

// Reads the two fields of a frame as the exposure engine does: field 1 into the
// first half of the readout buffer, field 2 into the second. `read` is the
// camera command that reads one field.
template <typename ReadField> void readTwoFields(kor::Program& program, const ReadField& read)
{
    kor::CameraLink& camera = program.camera;
    camera.ReadField = 1;
    camera.SecondHalf = false;
    read(program);
    camera.ReadField = 2;
    camera.SecondHalf = true;
    read(program);
    camera.SecondHalf = false;
}
