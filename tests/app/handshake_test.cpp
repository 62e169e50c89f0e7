#include "app/connection/handshake.h"

#include <gtest/gtest.h>

#include "protocol/protocol_error.h"

namespace qv {
namespace {

TEST(FirstMessage, ValidatesIdVersionAndType) {
    const std::string id64(64, 'a');
    const std::string id65(65, 'a');
    // 32 four-byte characters are 64 UTF-16 units; one more is 66.
    std::string emoji32;
    for (int i = 0; i < 32; ++i)
        emoji32 += "\xF0\x9F\x98\x80";
    struct Case {
        Json message;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {{{"id", "a"}, {"v", 3}, {"t", "pair"}}, nullptr},
        {{{"id", id64}, {"v", 3}, {"t", "hello"}}, nullptr},
        {{{"id", emoji32}, {"v", 3}, {"t", "hello"}}, nullptr},
        {{{"id", emoji32 + "a"}, {"v", 3}, {"t", "hello"}}, "bad id"},
        {{{"id", id65}, {"v", 3}, {"t", "hello"}}, "bad id"},
        {{{"id", ""}, {"v", 3}, {"t", "hello"}}, "bad id"},
        {{{"id", 5}, {"v", 3}, {"t", "hello"}}, "bad id"},
        {{{"v", 3}, {"t", "hello"}}, "bad id"},
        {{{"id", "a"}, {"v", 2}, {"t", "hello"}}, "version"},
        {{{"id", "a"}, {"v", "3"}, {"t", "hello"}}, "version"},
        {{{"id", "a"}, {"t", "hello"}}, "version"},
        {{{"id", "a"}, {"v", 3}, {"t", "pair-ok"}}, "unexpected hello"},
        {{{"id", "a"}, {"v", 3}}, "unexpected hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.dump());
        if (!c.error) {
            EXPECT_NO_THROW(validateFirstMessage(c.message));
            continue;
        }
        try {
            validateFirstMessage(c.message);
            ADD_FAILURE() << "accepted";
        } catch (const ProtocolError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

}  // namespace
}  // namespace qv
