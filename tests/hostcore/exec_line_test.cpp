// Exec values of desktop entries to argument vectors, with the quoting and
// field codes of the freedesktop.org desktop entry format.
#include "xdg/exec_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Argv = std::vector<std::string>;

// Runs a table of Exec strings through ExecLine::expand with one fixed set of fields (a name, an
// icon and a desktop file path) and compares each outcome with an expected argument vector. A
// nullopt expectation means the whole value must be rejected, not that it expands to an empty
// list.
TEST(ExecLine, QuotingAndFieldCodes) {
    const qvhc::ExecLine::Fields fields{"My App", "my-icon",
                                        "/usr/share/applications/my app.desktop"};
    struct Case {
        const char* exec;
        std::optional<Argv> argv;
    };
    // A file or URL code standing alone drops its whole argument, so "foo %F" gives one word,
    // while inside a word only the code goes and "--file=" stays. An empty quoted string survives
    // as an argument, but not as the program name.
    const Case cases[] = {
        {"foo %F", Argv{"foo"}},
        {"foo %u --x %U", Argv{"foo", "--x"}},
        {"foo --file=%f bar", Argv{"foo", "--file=", "bar"}},
        {"\"/opt/my app/run\" --x", Argv{"/opt/my app/run", "--x"}},
        {R"(foo "a \"q\" \$HOME \`x\` \\ b")", Argv{"foo", "a \"q\" $HOME `x` \\ b"}},
        {R"(foo "keep \n as is")", Argv{"foo", "keep \\n as is"}},
        {"foo %i", Argv{"foo", "--icon", "my-icon"}},
        {"foo %c %k 100%%",
         Argv{"foo", "My App", "/usr/share/applications/my app.desktop", "100%"}},
        {"foo --title=%c", Argv{"foo", "--title=My App"}},
        {"foo %d %D %n %N %v %m", Argv{"foo"}},
        {"foo \"\" x", Argv{"foo", "", "x"}},
        {"sh -c 'echo a  b'", Argv{"sh", "-c", "echo a  b"}},
        {"foo;bar|baz $(x) `y` &", Argv{"foo;bar|baz", "$(x)", "`y`", "&"}},
        {"  foo\t  bar  ", Argv{"foo", "bar"}},
        {"foo %x", std::nullopt},
        {"foo 50%", std::nullopt},
        {"foo \"unterminated", std::nullopt},
        {"foo 'unterminated", std::nullopt},
        {"", std::nullopt},
        {"%F", std::nullopt},
        {"\"\" arg", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvhc::ExecLine::expand(c.exec, fields), c.argv) << c.exec;
    }
    // No icon: %i stands for nothing.
    EXPECT_EQ(qvhc::ExecLine::expand("foo %i bar", {"n", "", "/k"}), (Argv{"foo", "bar"}));
}

}  // namespace
