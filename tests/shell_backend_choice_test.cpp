#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/backend_choice.h"

namespace {

std::map<std::string, std::string> environment;

const char* fake_getenv(const char* name) {
    const auto it = environment.find(name);
    return it == environment.end() ? nullptr : it->second.c_str();
}

// Settings the program refuses: the message is one line that names the program once, whether
// it comes from the choice itself, the SAT device list or the drive-set file.
TEST(BackendChoice, RefusalsAreOneLineNamingTheProgramOnce) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* reason;
    };
    const Case cases[] = {
        {{{"SURFSCAN_BUS", "bogus"}}, "'bogus' is not one of"},
        {{{"SURFSCAN_BUS", "sat"}}, "needs SURFSCAN_DEVICES"},
        {{{"SURFSCAN_BUS", "sat"}, {"SURFSCAN_DEVICES", " , "}}, "SURFSCAN_DEVICES"},
        {{{"SURFSCAN_BUS", "sat"}, {"SURFSCAN_DEVICES", "/dev/x,/dev/x"}}, "/dev/x twice"},
        {{{"SURFSCAN_DRIVES", "no-such-drives.toml"}}, "no-such-drives.toml: cannot open"},
    };
    for (const auto& c : cases) {
        environment = c.env;
        try {
            shell::choose_backend(fake_getenv);
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const shell::BackendChoiceError& e) {
            const std::string line = e.what();
            EXPECT_EQ(line.rfind("surfscan: ", 0), 0u) << line;
            EXPECT_EQ(line.find("surfscan: ", 1), std::string::npos) << line;
            EXPECT_NE(line.find(c.reason), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
    }
    environment.clear();
}

}  // namespace
