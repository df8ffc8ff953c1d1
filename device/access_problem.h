#pragma once

#include <string>

// Why a printer's device node cannot be written to, with what it takes to change that.
struct AccessProblem {
    enum class Remedy {
        JoinGroup,  // the node's group may write: join it
        LogInAgain, // the user is in the group, but this session started before joining it
        AskForRule, // not even the node's group may write: a udev rule must change the node
        NotADevice, // a file or a symbolic link stands where the node belongs: it is never written to
    };
    Remedy remedy = Remedy::JoinGroup;
    std::string node;
    std::string mode;  // as ls shows it, e.g. crw-rw----
    std::string group; // empty for NotADevice
    std::string user;  // empty for NotADevice
};
