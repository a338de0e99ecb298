#pragma once

#include <string>
#include <string_view>

namespace kor::test {

// Just enough of a mount to answer the commands the goto routines read
// replies to. A command runs when the '#' after it arrives (its own, or the
// leading '#' of the next command, as for the target-setting commands).
struct ScriptedMount {
    std::string info = "M31 ANDROMEDA GALAXY MAG 3.5#";
    std::string slewReply = "0";
    bool refuseRa = false;
    bool refuseDec = false;
    bool silent = false;

    // Bytes received; returns the bytes the mount sends back.
    std::string feed(std::string_view bytes)
    {
        std::string out;
        for (char c : bytes) {
            if (c != '#') {
                m_pending += c;
                continue;
            }
            if (!silent)
                out += answer(m_pending);
            m_pending.clear();
        }
        return out;
    }

private:
    std::string answer(const std::string& command) const
    {
        if (command.rfind(":Sr", 0) == 0)
            return refuseRa ? "0" : "1";
        if (command.rfind(":Sd", 0) == 0)
            return refuseDec ? "0" : "1";
        if (command == ":LI")
            return info;
        if (command == ":MS")
            return slewReply;
        return {};
    }

    std::string m_pending;
};

} // namespace kor::test
