// `ov-ane`, the on-device helper: translates on Apertium and reports its language pairs.
//
//   ov-ane translate TARGET [SOURCE]   text on standard input; prints {"text":...,"source":...}
//   ov-ane languages                   prints the JSON array of the installed pairs' languages
//   ov-ane status CODE OTHERS          prints {"other":"installed"|"supported"|"unsupported",...}
//   ov-ane prepare SOURCES TARGETS     installs the packages of missing directions, then prints
//                                      one JSON line per direction
//   ov-ane tts CODE PATH               text on standard input; speaks it into a new AAC file at PATH
//                                      and prints {"path":...,"voice":...,"personal":false}
//   ov-ane mic PATH                    records into a new AAC file at PATH until SIGINT (mic.hpp)
//
// Where no installed mode goes straight from one language to another, translation chains two
// through a middle language (routes.hpp), so every language `languages` lists reaches every
// other that can be reached.
//
// Exit codes: 0 success, 1 failure, 2 usage, 5 language pair not installed but installable by
// `prepare` (the error line then begins "ov-ane: <source>-><target> ").

#include <iostream>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "mic.hpp"
#include "pair_commands.hpp"
#include "translate_command.hpp"
#include "tts.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return ov_ane::usage();
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    int code = ov_ane::kExitUsage;
    if (command == "translate") {
        code = ov_ane::translate(args);
    } else if (command == "languages") {
        code = ov_ane::languages(args);
    } else if (command == "status") {
        code = ov_ane::status(args);
    } else if (command == "prepare") {
        code = ov_ane::prepare(args);
    } else if (command == "tts") {
        code = ov_ane::tts(args);
    } else if (command == "mic") {
        return ov_ane::mic(args);
    } else {
        std::cerr << "ov-ane: unknown command '" << command << "'\n";
        return ov_ane::usage();
    }
    std::cout.flush();
    return std::cout ? code : ov_ane::kExitFailure;
}
