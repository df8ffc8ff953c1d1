#pragma once

// pelimor-cli's exit codes: a script tells the outcomes apart by them alone.
namespace ExitCode {
inline constexpr int done = 0;
inline constexpr int otherFailure = 1; // anything not below, such as output that could not be written
inline constexpr int usage = 2;        // the command line is wrong: command, option, field, missing value
inline constexpr int refused = 3;     // the values were refused: the page's checks, a choice, a secret source
inline constexpr int noDevice = 4;    // no device present, or it could not be opened
inline constexpr int writeFailed = 5; // a frame was not written completely in time
inline constexpr int stopped = 6; // a batch stopped (Ctrl+C) before every identity of its list was written
inline constexpr int journal = 7; // a batch's journal cannot be used: held, another batch's, damaged
inline constexpr int pool = 8;    // the pool cannot be used: unreachable, refused, another version, another
                               // list, the station's name running; or it was lost with an outcome unrecorded
} // namespace ExitCode
